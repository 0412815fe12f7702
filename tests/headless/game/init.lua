-- A small game for the headless command's tests. Its first argument chooses what it does:
--   run     steps boxes that push each other apart for MINLUA_FRAMES frames (default 10), with
--           no window, then prints "frames N contacts C", what it saw of its environment and
--           the first line of linked.txt, if there is one
--   status  returns with the error status of a failed main function (a Lua error)
--   hang    never ends
--   crash   kills its own process with SIGSEGV
--   child   starts a long sleep in the background and returns
--   daemons starts long sleeps that leave its session or process group the ways daemons do,
--           waits until all of them run, and returns
--   short   a window that shows three frames (red, green, blue) and closes, all within 300 ms
--   window  a window that reports the input it gets until Q is pressed or the window closes
--   wait    a window whose loop waits for events (WaitEvents) until Q is pressed
--   ignore  a window whose game goes on drawing after the window was closed
--   av      a window whose colour follows the clock, and a sound played on frame 3
--   reinit  a window and the mixer: started on frame 2, a sound on frame 3, uninitialised on
--           frame 6, started again on frame 12, the sound again on frame 13
--   errors  a window for 30 frames whose key handler fails at each press: A in a nested function,
--           B with a table, C with a table that has __tostring, D deep in a recursion, E with a
--           new message each time (F raises an error that it catches itself); its close handler fails with the argument as the error
--           value (a number when it is one); prints the presses and whether the window is open
--   moves   a window where a box moves right at 100 pixels a second of glfw.GetTime while the
--           right arrow is held, until the frame limit; prints each frame's time and place.
--           With the argument 'drive' it holds the arrow itself (xdotool) from frame 2 for 0.3 s
-- The window modes exit with 77 when the glfw module is not built in.
local memarray = require 'memarray'
local collision = require 'collision.native'

local function environment()
    return string.format('headless %s display %s audio %s', tostring(os.getenv('MINLUA_HEADLESS')),
        tostring(os.getenv('DISPLAY')), tostring(os.getenv('MINLUA_AUDIO_OUT')))
end

local function own_pid()
    local stat = assert(io.open('/proc/self/stat')):read('*l')
    return stat:match('^(%d+)')
end

local function open_window()
    if not pcall(require, 'glfw') then os.exit(77) end
    assert(glfw.Init() == glfw.TRUE and glfw.OpenWindow(320, 240, 8, 8, 8, 8, 0, 0, glfw.WINDOW) == glfw.TRUE)
    return require 'gl'
end

local function fill(gl, r, g, b)
    gl.glClearColor(r, g, b, 1)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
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
    local linked = io.open('linked.txt')
    if linked then
        print('linked ' .. linked:read('*l'))
        linked:close()
    end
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

function modes.child()
    os.execute('sleep 300 &')
end

function modes.daemons()
    -- Each writes its pid to a file of its name, then sleeps.
    local starts = {
        setsid = [[setsid sh -c 'echo $$ >setsid; exec sleep 1000' &]],
        ['setsid-fork'] = [[setsid --fork sh -c 'echo $$ >setsid-fork; exec sleep 1000']],
        ['double-fork'] = [[(setsid sh -c 'echo $$ >double-fork; exec sleep 1000' &)]],
        ['own-group'] = [[python3 -c 'import os; os.setpgid(0, 0); os.execvp("sh", ["sh", "-c", "echo $$ >own-group; exec sleep 1000"])' &]],
        ['ignores-term'] = [[setsid sh -c 'trap "" TERM; echo $$ >ignores-term; exec sleep 1000' &]],
    }
    local names = {}
    for name, command in pairs(starts) do
        os.remove(name)
        os.execute('(' .. command .. ') </dev/null >/dev/null 2>&1')
        names[#names + 1] = name
    end
    table.sort(names)
    for _ = 1, 400 do
        local running = 0
        for _, name in ipairs(names) do
            local file = io.open(name)
            if file and file:read('*n') then running = running + 1 end
            if file then file:close() end
        end
        if running == #names then
            print('daemons running: ' .. table.concat(names, ' '))
            return
        end
        os.execute('sleep 0.05')
    end
    error('the daemons did not start')
end

function modes.short()
    local gl = open_window()
    for _, colour in ipairs { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } do
        fill(gl, colour[1], colour[2], colour[3])
        glfw.SwapBuffers()
    end
    glfw.Terminate()
end

function modes.window()
    local gl = open_window()
    local keys, chars, buttons, right_held, quit, closed = {}, {}, {}, false, false, false
    function on_key(key, action)
        if action == glfw.PRESS then keys[#keys + 1] = key end
        if key == string.byte('Q') then quit = true end
    end
    function on_char(character, action)
        if action == glfw.PRESS then chars[#chars + 1] = string.char(character) end
    end
    function on_button(button, action)
        if action == glfw.PRESS then buttons[#buttons + 1] = button end
    end
    function on_close()
        closed = true
        return glfw.FALSE -- the frame limit closes the window all the same
    end
    glfw.SetKeyCallback('on_key')
    glfw.SetCharCallback('on_char')
    glfw.SetMouseButtonCallback('on_button')
    glfw.SetWindowCloseCallback('on_close')
    local frame = 0
    while not quit and glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        glfw.PollEvents()
        if glfw.GetKey(glfw.KEY_RIGHT) == glfw.PRESS then right_held = true end
        fill(gl, frame % 2, 0.5, 0)
        glfw.SwapBuffers()
        frame = frame + 1
    end
    print('keys ' .. table.concat(keys, ','))
    print('chars ' .. table.concat(chars))
    print('buttons ' .. table.concat(buttons, ','))
    print('right held ' .. tostring(right_held))
    print(string.format('%s after %d frames, close handler %s', quit and 'quit by Q' or 'closed', frame,
        closed and 'ran' or 'did not run'))
    glfw.Terminate()
end

function modes.wait()
    open_window()
    local quit = false
    function on_key(key) if key == string.byte('Q') then quit = true end end
    glfw.SetKeyCallback('on_key')
    local frame = 0
    while not quit and glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        glfw.WaitEvents()
        glfw.SwapBuffers()
        frame = frame + 1
    end
    print(string.format('waited %d frames, quit %s', frame, tostring(quit)))
    glfw.Terminate()
end

function modes.ignore()
    local gl = open_window()
    while true do
        fill(gl, 1, 1, 0)
        glfw.SwapBuffers()
        glfw.Sleep(0.01)
    end
end

-- A WAV file of a 441 Hz square wave, a tenth of a second long.
local function square_wave()
    local function le(value, bytes)
        local out = {}
        for i = 1, bytes do
            out[i] = string.char(value % 256)
            value = math.floor(value / 256)
        end
        return table.concat(out)
    end
    local frames, samples = 4410, {}
    for i = 0, frames - 1 do
        local v = (math.floor(i / 50) % 2 == 0) and 8000 or (65536 - 8000)
        samples[#samples + 1] = le(v, 2) .. le(v, 2)
    end
    local data = table.concat(samples)
    local name = os.tmpname()
    local file = assert(io.open(name, 'wb'))
    file:write('RIFF', le(36 + #data, 4), 'WAVEfmt ', le(16, 4), le(1, 2), le(2, 2), le(44100, 4),
        le(44100 * 4, 4), le(4, 2), le(16, 2), 'data', le(#data, 4), data)
    file:close()
    return name
end

function modes.av()
    local gl = open_window()
    local mixer = require 'mixer'
    local path = square_wave()
    local sound = assert(mixer.load_wav(path))
    os.remove(path)
    assert(mixer.init())
    local frame = 0
    while glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        glfw.PollEvents()
        local t = glfw.GetTime()
        fill(gl, (t * 0.7) % 1, (t * 0.3) % 1, 0.2)
        if frame == 3 then
            local channel = sound:play(1, 0.5, 2)
            mixer.channel_fade_to(channel, 0.15, 0)
        end
        glfw.SwapBuffers()
        glfw.Sleep(0.02)
        frame = frame + 1
    end
    mixer.uninit()
    glfw.Terminate()
end

function modes.reinit()
    open_window()
    local mixer = require 'mixer'
    local path = square_wave()
    local sound = assert(mixer.load_wav(path))
    os.remove(path)
    local frame = 0
    while glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        glfw.PollEvents()
        if frame == 2 or frame == 12 then assert(mixer.init()) end
        if frame == 3 or frame == 13 then sound:play() end
        if frame == 6 then mixer.uninit() end
        glfw.SwapBuffers()
        frame = frame + 1
    end
    mixer.uninit()
    glfw.Terminate()
end

function modes.errors(close_error)
    open_window()
    local presses = 0
    local function nested(key) error('key ' .. key .. ' failed') end
    local function deep(n)
        if n == 0 then error('deep down') end
        return deep(n - 1) + 1
    end
    local says = setmetatable({}, { __tostring = function() return 'a table that says what it is' end })
    function on_key(key, action)
        if action ~= glfw.PRESS then return end
        presses = presses + 1
        if key == string.byte('A') then nested(key) end
        if key == string.byte('B') then error({}) end
        if key == string.byte('C') then error(says) end
        if key == string.byte('D') then deep(100) end
        if key == string.byte('E') then error('press ' .. presses) end
        if key == string.byte('F') then pcall(error, 'caught by the handler itself') end
    end
    function on_close() error(tonumber(close_error) or close_error, 0) end
    glfw.SetKeyCallback('on_key')
    glfw.SetWindowCloseCallback('on_close')
    local frame = 0
    while glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE and frame < 30 do
        glfw.PollEvents()
        glfw.SwapBuffers()
        frame = frame + 1
    end
    print(string.format('%d presses, window %s', presses,
        glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE and 'open' or 'closed'))
    glfw.Terminate()
end

function modes.moves(drive)
    local gl = open_window()
    local x, last, frame = 0, glfw.GetTime(), 0
    -- One poll a frame, SwapBuffers' own: a replay gives each frame's events at its first poll.
    while glfw.GetWindowParam(glfw.OPENED) == glfw.TRUE do
        if drive == 'drive' and frame == 2 then
            os.execute('xdotool mousemove 20 20 keydown Right sleep 0.3 keyup Right &')
        end
        local now = glfw.GetTime()
        if glfw.GetKey(glfw.KEY_RIGHT) == glfw.PRESS then x = x + 100 * (now - last) end
        last = now
        print(string.format('frame %d time %.4f x %.4f', frame, now, x))
        fill(gl, 0, 0, 0)
        glfw.SwapBuffers()
        frame = frame + 1
    end
    glfw.Terminate()
end

return function(mode, ...)
    assert(modes[mode or 'run'], 'unknown mode')(...)
end
