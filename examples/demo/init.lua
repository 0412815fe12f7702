-- Example game: boxes bounce around a walled room and push each other apart.
--
-- Positions and velocities live in native arrays (memarray), contacts come from the
-- polygon collision module, and every few frames the room is drawn as text. The window,
-- graphics and sound modules join in as they are built.
--
-- Usage: minlua [frames]
local memarray = require 'memarray'
local collision = require 'collision.native'

local WIDTH, HEIGHT = 40, 16
local BOXES = 6
local DT = 0.05

-- A 2x2 box, counter-clockwise with y up.
local box = collision.make_polygon { -1, -1, 1, -1, 1, 1, -1, 1 }

local function room_walls()
    local long = collision.make_polygon { -WIDTH, -1, WIDTH, -1, WIDTH, 1, -WIDTH, 1 }
    local tall = collision.make_polygon { -1, -HEIGHT, 1, -HEIGHT, 1, HEIGHT, -1, HEIGHT }
    return {
        { x = WIDTH / 2, y = -1, shape = long },
        { x = WIDTH / 2, y = HEIGHT + 1, shape = long },
        { x = -1, y = HEIGHT / 2, shape = tall },
        { x = WIDTH + 1, y = HEIGHT / 2, shape = tall },
    }
end

-- x, y, vx, vy of each box, four doubles a box.
local state = memarray('double', BOXES * 4)

local function reset()
    math.randomseed(7)
    for i = 0, BOXES - 1 do
        state[i * 4 + 0] = 3 + i * (WIDTH - 6) / (BOXES - 1)
        state[i * 4 + 1] = 2 + math.random() * (HEIGHT - 4)
        state[i * 4 + 2] = (math.random() - 0.5) * 12
        state[i * 4 + 3] = (math.random() - 0.5) * 12
    end
end

-- Moves box i by (dx, dy) and reflects its velocity along the push.
local function push(i, dx, dy)
    local b = i * 4
    state[b] = state[b] + dx
    state[b + 1] = state[b + 1] + dy
    if dx ~= 0 and (state[b + 2] > 0) ~= (dx > 0) then state[b + 2] = -state[b + 2] end
    if dy ~= 0 and (state[b + 3] > 0) ~= (dy > 0) then state[b + 3] = -state[b + 3] end
end

local walls = room_walls()

local function step()
    for i = 0, BOXES - 1 do
        local b = i * 4
        state[b] = state[b] + state[b + 2] * DT
        state[b + 1] = state[b + 1] + state[b + 3] * DT
    end
    local contacts = 0
    for i = 0, BOXES - 1 do
        local xi, yi = state[i * 4], state[i * 4 + 1]
        for _, wall in ipairs(walls) do
            local hit, mx, my = collision.collide(xi, yi, 1, 0, box, wall.x, wall.y, 1, 0, wall.shape)
            if hit then
                push(i, mx, my)
                contacts = contacts + 1
            end
        end
        for j = i + 1, BOXES - 1 do
            local hit, mx, my = collision.collide(state[i * 4], state[i * 4 + 1], 1, 0, box,
                state[j * 4], state[j * 4 + 1], 1, 0, box)
            if hit then
                push(i, mx / 2, my / 2)
                push(j, -mx / 2, -my / 2)
                contacts = contacts + 1
            end
        end
    end
    return contacts
end

local function draw(frame, contacts)
    local rows = {}
    for y = 1, HEIGHT do rows[y] = {} for x = 1, WIDTH do rows[y][x] = ' ' end end
    for i = 0, BOXES - 1 do
        local x = math.floor(state[i * 4] + 0.5)
        local y = math.floor(state[i * 4 + 1] + 0.5)
        for dy = -1, 0 do
            for dx = -1, 0 do
                local row = rows[HEIGHT - (y + dy)]
                if row and row[x + dx + 1] then row[x + dx + 1] = string.char(65 + i) end
            end
        end
    end
    print(string.format('frame %d, %d contacts', frame, contacts))
    print('+' .. string.rep('-', WIDTH) .. '+')
    for y = 1, HEIGHT do print('|' .. table.concat(rows[y]) .. '|') end
    print('+' .. string.rep('-', WIDTH) .. '+')
end

return function(frames)
    frames = tonumber(frames) or 200
    reset()
    local contacts = 0
    for frame = 1, frames do
        contacts = contacts + step()
        if frame % 50 == 0 or frame == frames then
            draw(frame, contacts)
            contacts = 0
        end
    end
    -- The whole state in network byte order: what a save file or a peer would get.
    print(string.format('state: %d bytes, %d boxes', #state:to_netstr(), BOXES))
end
