-- The game's rules: a ship, drifting rocks and gems in a walled field. Bodies are convex
-- polygons; every overlap is resolved by the minimum translation vector that collision.native
-- returns, and the bodies bounce off each other along it.
local collision = require 'collision.native'
local random_numbers = require 'minkit.random'

local world = {
    width = 800, height = 600,
    round_seconds = 60, shields = 3,
}

local function polygon_coords(sides, radius, jitter, random)
    local coords = {}
    for i = 0, sides - 1 do
        local a = 2 * math.pi * (i + (jitter and (random() - 0.5) * 0.3 or 0)) / sides
        coords[#coords + 1] = radius * math.cos(a)
        coords[#coords + 1] = radius * math.sin(a)
    end
    return coords -- counter-clockwise, and convex (points on one circle)
end

local SHIP_COORDS = polygon_coords(8, 17)
local SHIP = collision.make_polygon(SHIP_COORDS)
local GEM = collision.make_polygon { -9, 0, 0, -9, 9, 0, 0, 9 }

local function new_body(x, y, coords, mass)
    return {
        x = x, y = y, vx = 0, vy = 0, angle = 0, spin = 0, mass = mass,
        coords = coords, shape = collision.make_polygon(coords),
    }
end

local function overlap(a, b)
    return collision.collide(a.x, a.y, math.cos(a.angle), math.sin(a.angle), a.shape,
        b.x, b.y, math.cos(b.angle), math.sin(b.angle), b.shape)
end

-- Pushes a and b apart by the minimum translation vector (mx, my), which points from b to a,
-- shared by mass, and bounces them along it. Returns the speed of the impact.
local function separate(a, b, mx, my)
    local total = a.mass + b.mass
    a.x, a.y = a.x + mx * b.mass / total, a.y + my * b.mass / total
    b.x, b.y = b.x - mx * a.mass / total, b.y - my * a.mass / total
    local length = math.sqrt(mx * mx + my * my)
    if length == 0 or length ~= length or length == math.huge then return 0 end
    local nx, ny = mx / length, my / length
    local closing = (a.vx - b.vx) * nx + (a.vy - b.vy) * ny
    if closing >= 0 then return 0 end
    local impulse = -1.8 * closing / total
    a.vx, a.vy = a.vx + impulse * b.mass * nx, a.vy + impulse * b.mass * ny
    b.vx, b.vy = b.vx - impulse * a.mass * nx, b.vy - impulse * a.mass * ny
    return -closing
end

local function bounce_off_walls(body, radius)
    local hit = false
    if body.x < radius then body.x, body.vx, hit = radius, math.abs(body.vx), true end
    if body.x > world.width - radius then body.x, body.vx, hit = world.width - radius, -math.abs(body.vx), true end
    if body.y < radius then body.y, body.vy, hit = radius, math.abs(body.vy), true end
    if body.y > world.height - 40 - radius then
        body.y, body.vy, hit = world.height - 40 - radius, -math.abs(body.vy), true
    end
    return hit
end

-- The game's own random numbers, the same in both executables (math.random is the C library's
-- in one interpreter and a generator of its own in the other).
local rng = random_numbers.new(1)
local function random()
    return rng:next()
end

function world.new(seed)
    rng = random_numbers.new(seed or os.time())
    local state = {
        score = 0, shields = world.shields, time_left = world.round_seconds,
        over = false, over_for = 0, invulnerable = 0, events = {},
        ship = new_body(world.width / 2, world.height / 2 - 20, SHIP_COORDS, 1),
        rocks = {}, gems = {},
    }
    state.ship.shape = SHIP
    for i = 1, 6 do
        local radius = 22 + random() * 22
        local coords = polygon_coords(5 + i % 4, radius, true, random)
        local rock = new_body(0, 0, coords, radius * radius / 300)
        rock.radius = radius
        repeat
            rock.x = radius + random() * (world.width - 2 * radius)
            rock.y = radius + random() * (world.height - 40 - 2 * radius)
        until (rock.x - state.ship.x) ^ 2 + (rock.y - state.ship.y) ^ 2 > 150 ^ 2
        local speed, heading = 30 + random() * 60, random() * 2 * math.pi
        rock.vx, rock.vy = speed * math.cos(heading), speed * math.sin(heading)
        rock.spin = (random() - 0.5) * 1.5
        state.rocks[i] = rock
    end
    for i = 1, 3 do
        state.gems[i] = { x = 0, y = 0, angle = 0, shape = GEM }
        world.place_gem(state, state.gems[i])
    end
    return state
end

-- A gem goes where no rock is and not too close to the ship.
function world.place_gem(state, gem)
    for _ = 1, 50 do
        gem.x = 30 + random() * (world.width - 60)
        gem.y = 30 + random() * (world.height - 100)
        local free = (gem.x - state.ship.x) ^ 2 + (gem.y - state.ship.y) ^ 2 > 120 ^ 2
        for _, rock in ipairs(state.rocks) do
            if overlap(gem, rock) then free = false end
        end
        if free then return end
    end
end

local function emit(state, kind, x, strength)
    state.events[#state.events + 1] = { kind = kind, x = x / world.width, strength = strength }
end

-- One step of dt seconds; thrust_x, thrust_y in -1..1. Sounds to play come out as events.
function world.step(state, dt, thrust_x, thrust_y)
    state.events = {}
    local ship = state.ship
    if state.over then
        state.over_for = state.over_for + dt
        thrust_x, thrust_y = 0, 0
    end

    -- The ship: thrust, drag, a top speed, and a heading that follows its motion.
    local accel, drag, top = 900, 1.6, 420
    ship.vx = ship.vx + (thrust_x * accel - ship.vx * drag) * dt
    ship.vy = ship.vy + (thrust_y * accel - ship.vy * drag) * dt
    local speed = math.sqrt(ship.vx ^ 2 + ship.vy ^ 2)
    if speed > top then ship.vx, ship.vy = ship.vx * top / speed, ship.vy * top / speed end
    ship.x, ship.y = ship.x + ship.vx * dt, ship.y + ship.vy * dt
    if speed > 20 then ship.angle = math.atan2(ship.vy, ship.vx) end
    bounce_off_walls(ship, 17)

    for _, rock in ipairs(state.rocks) do
        rock.x, rock.y = rock.x + rock.vx * dt, rock.y + rock.vy * dt
        rock.angle = rock.angle + rock.spin * dt
        bounce_off_walls(rock, rock.radius * 0.9)
    end
    for i = 1, #state.rocks do
        for j = i + 1, #state.rocks do
            local a, b = state.rocks[i], state.rocks[j]
            local hit, mx, my = overlap(a, b)
            if hit then separate(a, b, mx, my) end
        end
    end

    state.invulnerable = math.max(0, state.invulnerable - dt)
    for _, rock in ipairs(state.rocks) do
        local hit, mx, my = overlap(ship, rock)
        if hit then
            local impact = separate(ship, rock, mx, my)
            if impact > 30 then
                emit(state, 'bump', ship.x, math.min(1, impact / 300))
                if impact > 90 and state.invulnerable == 0 and not state.over then
                    state.shields = state.shields - 1
                    state.invulnerable = 1.5
                end
            end
        end
    end

    if not state.over then
        for _, gem in ipairs(state.gems) do
            gem.angle = gem.angle + 2 * dt
            if overlap(ship, gem) then
                state.score = state.score + 1
                emit(state, 'pickup', gem.x, 1)
                world.place_gem(state, gem)
            end
        end
        state.time_left = math.max(0, state.time_left - dt)
        if state.time_left == 0 or state.shields <= 0 then
            state.over = true
            emit(state, 'game_over', ship.x, 1)
        end
    end
end

-- Where an automatic pilot would steer: to the nearest gem, away from rocks close ahead.
function world.autopilot(state)
    local ship, best, best_d = state.ship, nil, math.huge
    for _, gem in ipairs(state.gems) do
        local d = (gem.x - ship.x) ^ 2 + (gem.y - ship.y) ^ 2
        if d < best_d then best, best_d = gem, d end
    end
    local dx, dy = best.x - ship.x, best.y - ship.y
    local length = math.sqrt(dx * dx + dy * dy) + 1e-9
    dx, dy = dx / length, dy / length
    for _, rock in ipairs(state.rocks) do
        local rx, ry = ship.x - rock.x, ship.y - rock.y
        local d = math.sqrt(rx * rx + ry * ry) - rock.radius
        if d < 90 then
            local push = (90 - math.max(d, 0)) / 90 * 2.5
            dx, dy = dx + rx / (d + rock.radius) * push, dy + ry / (d + rock.radius) * push
        end
    end
    length = math.sqrt(dx * dx + dy * dy) + 1e-9
    return dx / length, dy / length
end

return world
