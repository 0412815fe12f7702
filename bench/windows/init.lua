-- The Windows benchmark's game: run by the Windows executable under Wine and by the Linux one
-- (bench/windows_bench.cpp), in a folder that holds the example game's modules and assets.
--   first-frame     opens the window, draws one frame of the example game (to its end:
--                   glFinish), prints "frame"
--   CASE            one warm-up run, then a measured one; prints "seconds CASE SECONDS_PER_FRAME"
-- Times are wall-clock (glfw.GetTime): os.clock is processor time under glibc but wall time under
-- Windows' C runtime, so it would compare different things.
require 'glfw'
local glfw = glfw
local gl = require 'gl'
local memarray = require 'memarray'

local WIDTH, HEIGHT = 800, 600

local function window()
    assert(glfw.Init() == glfw.TRUE, 'no window library')
    assert(glfw.OpenWindow(WIDTH, HEIGHT, 8, 8, 8, 8, 0, 0, glfw.WINDOW) == glfw.TRUE, 'no window')
    glfw.SwapInterval(0)
end

-- A frame of the example game: its world's step and its drawing.
local function demo()
    local assets, world, draw = require 'assets', require 'world', require 'draw'
    draw.init(assets.load_all())
    local game = world.new(7)
    local frame = 0
    return function()
        frame = frame + 1
        local tx, ty = world.autopilot(game)
        world.step(game, 1 / 60, tx, ty)
        if game.over then game = world.new(frame) end
        draw.frame(game, frame / 60, WIDTH, HEIGHT, nil)
        glfw.SwapBuffers()
    end
end

-- 10,000 coloured quads a frame, moved in Lua each frame: from client arrays in one
-- glDrawArrays call, or one GL call a vertex between glBegin and glEnd.
local QUADS = 10000
local function pixels()
    gl.glViewport(0, 0, WIDTH, HEIGHT)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glOrtho(0, WIDTH, HEIGHT, 0, -1, 1)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()
end

local function quads_arrays()
    pixels()
    local v = memarray('float', 8 * QUADS)
    local c = memarray('GLubyte', 16 * QUADS)
    for i = 0, 16 * QUADS - 1 do c[i] = (i * 37) % 256 end
    gl.glEnableClientState(gl.GL_VERTEX_ARRAY)
    gl.glEnableClientState(gl.GL_COLOR_ARRAY)
    gl.glVertexPointer(2, gl.GL_FLOAT, 0, v:ptr())
    gl.glColorPointer(4, gl.GL_UNSIGNED_BYTE, 0, c:ptr())
    local t = 0
    return function()
        t = t + 1
        for q = 0, QUADS - 1 do
            local x, y = (q * 7 + t) % WIDTH, (q * 13 + t) % HEIGHT
            local k = 8 * q
            v[k], v[k + 1], v[k + 2], v[k + 3] = x, y, x + 6, y
            v[k + 4], v[k + 5], v[k + 6], v[k + 7] = x + 6, y + 6, x, y + 6
        end
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        gl.glDrawArrays(gl.GL_QUADS, 0, 4 * QUADS)
        glfw.SwapBuffers()
    end
end

local function quads_immediate()
    pixels()
    local t = 0
    return function()
        t = t + 1
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        gl.glBegin(gl.GL_QUADS)
        for q = 0, QUADS - 1 do
            local x, y = (q * 7 + t) % WIDTH, (q * 13 + t) % HEIGHT
            gl.glColor4ub(q % 256, (q * 3) % 256, (q * 7) % 256, 255)
            gl.glVertex2f(x, y)
            gl.glVertex2f(x + 6, y)
            gl.glVertex2f(x + 6, y + 6)
            gl.glVertex2f(x, y + 6)
        end
        gl.glEnd()
        glfw.SwapBuffers()
    end
end

local cases = {
    ['demo frame'] = { frames = 150, make = demo },
    ['10k quads, arrays'] = { frames = 40, make = quads_arrays },
    ['10k quads, glBegin'] = { frames = 30, make = quads_immediate },
}

return function(name)
    window()
    if name == 'first-frame' then
        demo()()
        gl.glFinish()
        io.write('frame\n')
        io.flush()
        return
    end
    local c = assert(cases[name], 'no case ' .. tostring(name))
    local frame = c.make()
    for _ = 1, math.ceil(c.frames / 10) do frame() end
    gl.glFinish()
    local start = glfw.GetTime()
    for _ = 1, c.frames do frame() end
    gl.glFinish()
    print(string.format('seconds %s %.6e', name, (glfw.GetTime() - start) / c.frames))
    io.flush()
end
