-- A small game for the headless command's tests; all but one mode need no device.
-- Its first argument chooses what it does:
--   run    steps boxes that push each other apart for MINLUA_FRAMES frames (default 10),
--          then prints "frames N contacts C" and what it saw of its environment
--   status returns with the error status of a failed main function (a Lua error)
--   hang   never ends
--   crash  kills its own process with SIGSEGV
--   window opens a window and reports the input it gets until Q is pressed (or for
--          MINLUA_FRAMES frames); exits with 77 when the glfw module is not built in
local memarray = require 'memarray'
local collision = require 'collision.native'

local function environment()
    return string.format('headless %s display %s audio %s', tostring(os.getenv('MINLUA_HEADLESS')),
        tostring(os.getenv('DISPLAY')), tostring(os.getenv('ALSA_CONFIG_PATH') ~= nil))
end

local function own_pid()
    local stat = assert(io.open('/proc/self/stat')):read('*l')
    return stat:match('^(%d+)')
end

local modes = {}

function modes.run()
    local frames = tonumber(os.getenv('MINLUA_FRAMES')) or 10
    local box = collision.make_polygon { -1, -1, 1, -1, 1, 1, -1, 1 }
    local x = memarray('double', 2)
    x[0], x[1] = 0, 1.5
    local contacts = 0
    for _ = 1, frames do
        local hit, mx = collision.collide(x[0], 0, 1, 0, box, x[1], 0, 1, 0, box)
        if hit then
            contacts = contacts + 1
            x[0], x[1] = x[0] + mx / 2, x[1] - mx / 2
        end
        x[0], x[1] = x[0] + 0.1, x[1] - 0.1
    end
    print(string.format('frames %d contacts %d', frames, contacts))
    print(environment())
end

function modes.status()
    error('failing on purpose')
end

function modes.hang()
    while true do end
end

function modes.crash()
    io.stdout:flush()
    os.execute('kill -SEGV ' .. own_pid())
    while true do end
end

function modes.window()
    if not pcall(require, 'glfw') then os.exit(77) end
    local frames = tonumber(os.getenv('MINLUA_FRAMES')) or 500
    assert(glfw.Init() == glfw.TRUE and glfw.OpenWindow(320, 240, 8, 8, 8, 8, 0, 0, glfw.WINDOW) == glfw.TRUE)
    local keys, buttons, right_held, quit = {}, {}, false, false
    function on_key(key, action)
        if action == glfw.PRESS then keys[#keys + 1] = key end
        if key == string.byte('Q') then quit = true end
    end
    function on_button(button, action)
        if action == glfw.PRESS then buttons[#buttons + 1] = button end
    end
    glfw.SetKeyCallback('on_key')
    glfw.SetMouseButtonCallback('on_button')
    glfw.SetWindowTitle('input ready') -- what the input steps wait for
    local frame = 0
    while not quit and frame < frames do
        glfw.PollEvents()
        if glfw.GetKey(glfw.KEY_RIGHT) == glfw.PRESS then right_held = true end
        glfw.SwapBuffers()
        glfw.Sleep(0.01)
        frame = frame + 1
    end
    print('keys ' .. table.concat(keys, ','))
    print('buttons ' .. table.concat(buttons, ','))
    print('right held ' .. tostring(right_held))
    print(quit and 'quit by Q' or 'ran out of frames')
    glfw.Terminate()
end

return function(mode, ...)
    assert(modes[mode or 'run'], 'unknown mode')(...)
end
