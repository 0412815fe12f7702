-- The flavour benchmark's game: run by minlua and by minlua-jit (bench/flavours_bench.cpp).
--   CASE...         times each case: one warm-up run, then a measured one; prints
--                   "seconds NAME SECONDS_PER_OPERATION" for each
--   startup         prints "main" at once (the driver times the way to it)
-- A case is a function(n) that runs its operation n times, with n chosen for about a fifth of a
-- second under minlua; cases that LuaJIT compiles to about a nanosecond an operation run ten
-- times as many under minlua-jit (JIT_SCALE), or their measured run would last 4 ms, a scheduler
-- tick or two on a loaded machine. Window and GL cases share one window.
local demo_dir = os.getenv('DEMO_DIR')
if demo_dir then package.path = demo_dir .. '/?.lua;' .. package.path end

local window_open = false
local function window()
    if window_open then return end
    require 'glfw'
    assert(glfw.Init() == glfw.TRUE, 'no window library')
    assert(glfw.OpenWindow(800, 600, 8, 8, 8, 8, 0, 0, glfw.WINDOW) == glfw.TRUE, 'no window')
    glfw.SwapInterval(0)
    window_open = true
end

-- A float array of 1024 elements, written first (new arrays hold whatever the heap held).
local function float_array()
    local a = require('memarray')('float', 1024)
    for i = 0, 1023 do a[i] = i end
    return a
end

-- Processor time of the whole process (the GL driver's threads too): on a shared, loaded
-- machine the wall clock mostly measures the other processes.
local clock = os.clock

local cases, order = {}, {}
local JIT_SCALE = 10
local function case(name, n, make, scaled)
    if scaled and jit then n = n * JIT_SCALE end
    cases[name] = { n = n, make = make }
    order[#order + 1] = name
end

-- Game logic in plain Lua ------------------------------------------------------------------

case('particles', 400000, function()
    local particles = {}
    for i = 1, 10000 do
        particles[i] = { x = i % 800, y = i % 600, vx = (i % 7) - 3, vy = (i % 5) - 2, life = i % 120 }
    end
    local count = #particles
    return function(n)
        local i = 0
        for _ = 1, n do
            i = i % count + 1
            local p = particles[i]
            p.vy = p.vy - 9.81 * 0.016
            p.x, p.y = p.x + p.vx * 0.016, p.y + p.vy * 0.016
            if p.y < 0 then p.y, p.vy = -p.y, -p.vy * 0.8 end
            if p.x < 0 or p.x > 800 then p.vx = -p.vx end
            p.life = p.life - 1
            if p.life < 0 then p.x, p.y, p.vx, p.vy, p.life = 400, 300, (i % 7) - 3, 5, 120 end
        end
    end
end)

case('entities', 300000, function()
    local Entity = {}
    Entity.__index = Entity
    function Entity.new(x, y) return setmetatable({ x = x, y = y, vx = 1, vy = 0.5, hp = 10 }, Entity) end
    function Entity:move(dt) self.x, self.y = self.x + self.vx * dt, self.y + self.vy * dt end
    function Entity:alive() return self.hp > 0 end
    function Entity:update(dt) self:move(dt) end
    local Enemy = setmetatable({}, { __index = Entity })
    Enemy.__index = Enemy
    function Enemy.new(x, y) local e = Entity.new(x, y) e.target = { x = 400, y = 300 } return setmetatable(e, Enemy) end
    function Enemy:update(dt)
        local dx, dy = self.target.x - self.x, self.target.y - self.y
        self.vx, self.vy = dx * 0.01, dy * 0.01
        Entity.update(self, dt)
        if dx * dx + dy * dy < 4 then self.hp = self.hp - 1 end
    end
    local entities = {}
    for i = 1, 1000 do entities[i] = (i % 3 == 0) and Entity.new(i, i) or Enemy.new(i % 800, i % 600) end
    return function(n)
        local i = 0
        for _ = 1, n do
            i = i % #entities + 1
            local e = entities[i]
            if e:alive() then e:update(0.016) else e.hp = 10 end
        end
    end
end)

case('score line', 100000, function()
    return function(n)
        local parts = {}
        for i = 1, n do
            local line = 'Score ' .. string.format('%06d', i * 10) .. '  Lives ' .. (i % 4) ..
                '  Time ' .. string.format('%.1f', i / 60)
            parts[i % 16 + 1] = line
        end
        return table.concat(parts, '\n')
    end
end)

case('A* 32x32', 200, function()
    local W, H = 32, 32
    local wall = {}
    for y = 0, H - 1 do
        for x = 0, W - 1 do
            wall[y * W + x] = (x % 6 == 3 and y % 12 ~= (x % 24 == 3 and 1 or 10))
        end
    end
    -- The open list: a binary heap of nodes ordered by their estimate f.
    local function push(heap, f, node, estimate)
        local i = #heap + 1
        heap[i], f[i] = node, estimate
        while i > 1 do
            local parent = (i - i % 2) / 2
            if f[parent] <= f[i] then break end
            heap[parent], heap[i], f[parent], f[i] = heap[i], heap[parent], f[i], f[parent]
            i = parent
        end
    end
    local function pop(heap, f)
        local top, size = heap[1], #heap
        heap[1], f[1] = heap[size], f[size]
        heap[size], f[size] = nil, nil
        size = size - 1
        local i = 1
        while true do
            local l, r, m = 2 * i, 2 * i + 1, i
            if l <= size and f[l] < f[m] then m = l end
            if r <= size and f[r] < f[m] then m = r end
            if m == i then break end
            heap[m], heap[i], f[m], f[i] = heap[i], heap[m], f[i], f[m]
            i = m
        end
        return top
    end
    local STEPS = { 1, 0, -1, 0, 0, 1, 0, -1 }
    local function search(sx, sy, gx, gy)
        local goal = gy * W + gx
        local g, came, closed = { [sy * W + sx] = 0 }, {}, {}
        local heap, f = { sy * W + sx }, { 0 }
        while #heap > 0 do
            local node = pop(heap, f)
            if node == goal then
                local length = 0
                while came[node] do node = came[node] length = length + 1 end
                return length
            end
            if not closed[node] then
                closed[node] = true
                local x = node % W
                local y = (node - x) / W
                for d = 1, 7, 2 do
                    local nx, ny = x + STEPS[d], y + STEPS[d + 1]
                    local next = ny * W + nx
                    if nx >= 0 and nx < W and ny >= 0 and ny < H and not wall[next] and not closed[next] then
                        local cost = g[node] + 1
                        if not g[next] or cost < g[next] then
                            g[next], came[next] = cost, node
                            push(heap, f, next, cost + math.abs(gx - nx) + math.abs(gy - ny))
                        end
                    end
                end
            end
        end
        return -1
    end
    assert(search(0, 0, W - 1, H - 1) > 0, 'no path')
    return function(n)
        for i = 1, n do search(0, i % H, W - 1, H - 1 - i % H) end
    end
end)

-- Binding hot paths ------------------------------------------------------------------------

-- The reference: a C function that does next to nothing (no arguments; with no window open it
-- returns 0), so the row is the price of the Lua-to-C call itself in each flavour.
case('empty C call', 4000000, function()
    require 'glfw'
    local get_wheel = glfw.GetMouseWheel
    return function(n)
        for i = 1, n do get_wheel() end
    end
end)

case('gl.glVertex3f', 2000000, function()
    window()
    local gl = require 'gl'
    -- The points lie outside the view volume (y = 2, z = 3 under the identity matrices), so
    -- they are clipped and nothing is rasterized.
    local vertex, glBegin, glEnd, POINTS = gl.glVertex3f, gl.glBegin, gl.glEnd, gl.GL_POINTS
    return function(n)
        glBegin(POINTS)
        for i = 1, n do vertex(i, 2, 3) end
        glEnd()
    end
end)

case('gl.glColor4ub', 2000000, function()
    window()
    local gl = require 'gl'
    local color = gl.glColor4ub
    return function(n)
        for i = 1, n do color(255, i % 256, 0, 255) end
    end
end)

case('memarray a[i] read', 4000000, function()
    local a = float_array()
    return function(n)
        local s = 0
        for i = 1, n do s = s + a[i % 1024] end
        return s
    end
end, true)

case('memarray a[i] write', 4000000, function()
    local a = float_array()
    return function(n)
        for i = 1, n do a[i % 1024] = i end
    end
end, true)

case('glfw.GetKey', 2000000, function()
    window()
    local get_key, key = glfw.GetKey, glfw.KEY_SPACE
    return function(n)
        for i = 1, n do get_key(key) end
    end
end)

case('collision collide', 1000000, function()
    local collision = require 'collision.native'
    local p = collision.make_polygon { 1, 0, 0.7071, 0.7071, 0, 1, -0.7071, 0.7071, -1, 0, -0.7071, -0.7071, 0, -1, 0.7071, -0.7071 }
    local collide = collision.collide
    return function(n)
        for i = 1, n do collide(0, 0, 1, 0, p, 0.5 + (i % 2) * 0.25, 0.25, 0.8, 0.6, p) end
    end
end)

-- The same memory through LuaJIT's FFI: a pointer from ptr(), valid while the array lives.
-- The checked cases make a[i]'s check of the index in Lua first, as a game that keeps its own
-- pointer safe has to, against the length read from the array when the loop starts (a constant
-- length would let LuaJIT compare integers, which a[i], checking the array's current length,
-- can't).
if jit then
    case('ffi checked read', 4000000, function()
        local ffi = require 'ffi'
        local a = float_array()
        local p = ffi.cast('float *', a:ptr())
        return function(count)
            local n = a:length()
            local s = 0
            for i = 1, count do
                local k = i % 1024
                if k >= 0 and k < n then s = s + p[k] else error('index out of range') end
            end
            return s, a
        end
    end, true)
    case('ffi checked write', 4000000, function()
        local ffi = require 'ffi'
        local a = float_array()
        local p = ffi.cast('float *', a:ptr())
        return function(count)
            local n = a:length()
            for i = 1, count do
                local k = i % 1024
                if k >= 0 and k < n then p[k] = i else error('index out of range') end
            end
            return a
        end
    end, true)
    case('ffi pointer read', 4000000, function()
        local ffi = require 'ffi'
        local a = float_array()
        local p = ffi.cast('float *', a:ptr())
        return function(n)
            local s = 0
            for i = 1, n do s = s + p[i % 1024] end
            return s, a
        end
    end, true)
    case('ffi pointer write', 4000000, function()
        local ffi = require 'ffi'
        local a = float_array()
        local p = ffi.cast('float *', a:ptr())
        return function(n)
            for i = 1, n do p[i % 1024] = i end
            return a
        end
    end, true)
end

-- A frame of the example game ----------------------------------------------------------------

case('demo frame', 300, function()
    window()
    local assets, world, draw = require 'assets', require 'world', require 'draw'
    draw.init(assets.load_all())
    local game = world.new(7)
    local frame = 0
    return function(n)
        for _ = 1, n do
            frame = frame + 1
            local tx, ty = world.autopilot(game)
            world.step(game, 1 / 60, tx, ty)
            if game.over then game = world.new(frame) end
            draw.frame(game, frame / 60, 800, 600, nil)
            glfw.SwapBuffers()
        end
    end
end)

return function(...)
    local names = { ... }
    if names[1] == 'startup' then
        io.write('main\n')
        io.flush()
        return
    end
    if names[1] == 'list' then
        print(table.concat(order, '\n'))
        return
    end
    for _, name in ipairs(names) do
        local c = cases[name]
        if c then
            collectgarbage() -- what the cases before left behind is no burden on this one
            local run = c.make()
            run(math.ceil(c.n / 10))
            local start = clock()
            run(c.n)
            print(string.format('seconds %s %.6e', name, (clock() - start) / c.n))
            io.flush()
        end
    end
end
