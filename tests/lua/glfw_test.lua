-- The glfw module through the real host: its table, argument handling, the answers before
-- Init and without a window, the window's life cycle, and bad input of every kind.
local returned = require 'glfw'

local nan, huge = 0 / 0, 1e300

local error_of = require('test_errors').error_of

local function open_window(width, height)
    assert.are.equal(1, glfw.Init())
    assert.are.equal(1, glfw.OpenWindow(width or 200, height or 150, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
end

-- Seconds that f takes, by the wall clock of the layer.
local function duration(f)
    local start = glfw.GetTime()
    f()
    return glfw.GetTime() - start
end

describe('the glfw module', function()
    it('is the global glfw that require returns, with 60 functions and 136 number constants', function()
        assert.are.equal(glfw, returned)
        assert.are.equal(glfw, package.loaded.glfw)
        local functions, numbers = 0, 0
        for _, value in pairs(glfw) do
            if type(value) == 'function' then functions = functions + 1 end
            if type(value) == 'number' then numbers = numbers + 1 end
        end
        assert.are.same({ 60, 136 }, { functions, numbers })

        local expected = {
            TRUE = 1, FALSE = 0, VERSION_MAJOR = 2, VERSION_MINOR = 6, VERSION_REVISION = 0, PRESS = 1,
            RELEASE = 0, KEY_SPACE = 32, KEY_SPECIAL = 256, KEY_ESC = 257, KEY_F1 = 258, KEY_F25 = 282,
            KEY_UP = 283, KEY_RALT = 292, KEY_END = 301, KEY_KP_0 = 302, KEY_KP_9 = 311, KEY_KP_DIVIDE = 312,
            KEY_KP_ENTER = 318, KEY_LAST = 318, MOUSE_BUTTON_1 = 0, MOUSE_BUTTON_8 = 7, MOUSE_BUTTON_LAST = 7,
            MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_RIGHT = 1, MOUSE_BUTTON_MIDDLE = 2, JOYSTICK_1 = 0,
            JOYSTICK_16 = 15, JOYSTICK_LAST = 15, WINDOW = 65537, FULLSCREEN = 65538, OPENED = 131073,
            STEREO = 131089, MOUSE_CURSOR = 196609, AUTO_POLL_EVENTS = 196614, WAIT = 262145,
            NOWAIT = 262146, PRESENT = 327681, BUTTONS = 327683, NO_RESCALE_BIT = 1, ALPHA_MAP_BIT = 8,
            INFINITY = 100000,
        }
        for name, value in pairs(expected) do
            assert.are.equal(value, glfw[name], name)
        end
        for i = 1, 25 do assert.are.equal(257 + i, glfw['KEY_F' .. i]) end
        for i = 0, 9 do assert.are.equal(302 + i, glfw['KEY_KP_' .. i]) end
        for i = 1, 16 do assert.are.equal(i - 1, glfw['JOYSTICK_' .. i]) end
    end)

    it('raises the bare bad-arguments error for a wrong count, and calls nothing', function()
        local cases = {
            { 'GetKey' }, { 'GetKey', 65, 66 }, { 'GetKey', nil, nil, n = 3 }, { 'Sleep' }, { 'Sleep', 1, 2 },
            { 'OpenWindow', 200, 150, 0, 0, 0, 0, 0, 0 },
            { 'OpenWindow', 200, 150, 0, 0, 0, 0, 0, 0, 65537, 1 },
            { 'OpenWindowHint', 1 }, { 'SetWindowTitle' }, { 'SetWindowSize', 1 }, { 'SetWindowPos', 1, 2, 3 },
            { 'GetWindowParam' }, { 'SwapInterval' }, { 'GetMouseButton' }, { 'SetMousePos', 1 },
            { 'SetMouseWheel' }, { 'GetJoystickParam', 0 }, { 'GetJoystickPos', 0 },
            { 'GetJoystickButtons', 0, 1, 2 }, { 'SetTime' }, { 'ExtensionSupported' }, { 'Enable' },
            { 'Disable', 1, 2 }, { 'LoadTexture2D', 'x.tga' },
        }
        assert.are.equal(1, glfw.Init())
        for _, case in ipairs(cases) do
            local name = case[1]
            assert.are.equal('Bad arguments passed to function: ' .. name,
                error_of(glfw[name], unpack(case, 2, case.n or #case)), name)
        end
        -- The refused OpenWindow calls opened nothing.
        assert.are.equal(0, glfw.GetWindowParam(glfw.OPENED))
        glfw.Terminate()
    end)

    it('raises the unsupported-function error naming each name-only function', function()
        local names = { 'GetVideoModes', 'CreateThread', 'DestroyThread', 'WaitThread', 'GetThreadID',
            'CreateMutex', 'DestroyMutex', 'LockMutex', 'UnlockMutex', 'CreateCond', 'DestroyCond', 'WaitCond',
            'SignalCond', 'BroadcastCond', 'ReadImage', 'FreeImage' }
        for _, name in ipairs(names) do
            assert.are.equal('Unsupported function: ' .. name, error_of(glfw[name]))
            assert.are.equal('Unsupported function: ' .. name, error_of(glfw[name], 1, 'two', {}))
        end
    end)

    it('answers zeros and ignores calls before Init', function()
        glfw.Terminate()
        assert.are.same({ 2, 6, 0 }, { glfw.GetVersion() })
        assert.are.equal(0, glfw.GetTime())
        assert.are.same({ 0, 0 }, { glfw.GetMousePos() })
        assert.are.same({ 0, 0, 0 }, { glfw.GetGLVersion() })
        assert.are.same({ Width = 0, Height = 0 }, glfw.GetDesktopMode())
        for _, answer in ipairs({
            glfw.GetWindowParam(glfw.OPENED), glfw.GetKey('A'), glfw.GetMouseButton(0), glfw.GetMouseWheel(),
            glfw.GetNumberOfProcessors(), glfw.ExtensionSupported('GL_ARB_multitexture'),
            glfw.LoadTexture2D('missing.tga', 0), glfw.GetJoystickParam(0, glfw.PRESENT),
            glfw.OpenWindow(200, 150, 0, 0, 0, 0, 0, 0, glfw.WINDOW),
        }) do
            assert.are.equal(0, answer)
        end
        assert.are.same({}, glfw.GetJoystickPos(0, 4))
        assert.are.same({}, glfw.GetJoystickButtons(0, 4))
        -- Nothing here may wait: 2.6 did not sleep before Init either.
        local start = os.time()
        glfw.Sleep(3)
        glfw.PollEvents()
        glfw.WaitEvents()
        glfw.SwapBuffers()
        glfw.CloseWindow()
        glfw.SetKeyCallback('nothing')
        glfw.Enable(glfw.KEY_REPEAT)
        glfw.SetTime(5)
        assert.is_true(os.time() - start <= 1)
        assert.are.equal(0, glfw.GetTime())
    end)

    it('ignores the arguments of Init, and takes Terminate twice', function()
        assert.are.equal(1, glfw.Init(1, 'two', {}))
        assert.are.equal(1, glfw.Init())
        glfw.Terminate()
        glfw.Terminate()
        assert.are.equal(0, glfw.GetTime())
        assert.are.equal(1, glfw.Init())
        assert.is_true(glfw.GetTime() >= 0 and glfw.GetTime() < 1)
        glfw.Terminate()
    end)
end)

describe('a glfw window', function()
    after_each(function() glfw.Terminate() end)

    it('is one at a time: a second OpenWindow fails and leaves the first', function()
        open_window()
        assert.are.equal(0, glfw.OpenWindow(300, 200, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        assert.are.same({ 200, 150 }, { glfw.GetWindowSize() })
        assert.are.equal(1, glfw.GetWindowParam(glfw.OPENED))
        glfw.CloseWindow()
        glfw.CloseWindow()
        assert.are.equal(0, glfw.GetWindowParam(glfw.OPENED))
        -- The last size stays known after the window has gone.
        assert.are.same({ 200, 150 }, { glfw.GetWindowSize() })
    end)

    it('opens only in a valid mode, nil counting as mode 0', function()
        assert.are.equal(1, glfw.Init())
        assert.are.equal(0, glfw.OpenWindow(200, 150, 0, 0, 0, 0, 0, 0, nil))
        assert.are.equal(0, glfw.OpenWindow(200, 150, 0, 0, 0, 0, 0, 0, 12))
        assert.are.equal(0, glfw.GetWindowParam(glfw.OPENED))
        assert.are.equal(1, glfw.OpenWindow('200', 150.7, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        assert.are.same({ 200, 150 }, { glfw.GetWindowSize() })
    end)

    it('opens full screen in the nearest video mode, and sizes missing sides at 4:3', function()
        assert.are.equal(1, glfw.Init())
        assert.are.equal(1, glfw.OpenWindow(640, 480, 0, 0, 0, 0, 0, 0, glfw.FULLSCREEN))
        assert.are.same({ 1024, 768 }, { glfw.GetWindowSize() }) -- the server's only mode
        assert.are.same({ Width = 1024, Height = 768 }, glfw.GetDesktopMode())
        glfw.CloseWindow()
        -- (wide enough for Windows, whose framed windows have a least width)
        assert.are.equal(1, glfw.OpenWindow(160, 0, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        assert.are.same({ 160, 120 }, { glfw.GetWindowSize() })
    end)

    it('answers its parameters, and zeros once closed', function()
        open_window()
        local answers = {
            [glfw.OPENED] = 1, [glfw.ACTIVE] = 1, [glfw.ICONIFIED] = 0, [glfw.ACCELERATED] = 1,
            [glfw.RED_BITS] = 8, [glfw.GREEN_BITS] = 8, [glfw.BLUE_BITS] = 8, [glfw.STEREO] = 0,
            [glfw.AUX_BUFFERS] = 0, [glfw.ACCUM_RED_BITS] = 0, [0x20012] = 0, [0x20013] = 0, [12345] = 0,
        }
        for param, answer in pairs(answers) do
            assert.are.equal(answer, glfw.GetWindowParam(param), param)
        end
        glfw.CloseWindow()
        for param in pairs(answers) do
            assert.are.equal(0, glfw.GetWindowParam(param), param)
        end
    end)

    it('answers the buffers that the nine arguments and the hints asked for', function()
        assert.are.equal(1, glfw.Init())
        glfw.OpenWindowHint(0x20013, 4) -- FSAA_SAMPLES
        assert.are.equal(1, glfw.OpenWindow(200, 150, 0, 0, 0, 8, 24, 8, glfw.WINDOW))
        local at_least = {
            [glfw.RED_BITS] = 8, [glfw.GREEN_BITS] = 8, [glfw.BLUE_BITS] = 8, [glfw.ALPHA_BITS] = 8,
            [glfw.DEPTH_BITS] = 24, [glfw.STENCIL_BITS] = 8, [0x20013] = 4,
        }
        for param, bits in pairs(at_least) do
            assert.is_true(glfw.GetWindowParam(param) >= bits, param)
        end
        for _, param in ipairs({ glfw.REFRESH_RATE, glfw.ACCUM_GREEN_BITS, glfw.ACCUM_BLUE_BITS,
            glfw.ACCUM_ALPHA_BITS }) do
            assert.is_true(glfw.GetWindowParam(param) >= 0, param)
        end
        -- Iconified at once, whether or not a window manager acts on it.
        glfw.IconifyWindow()
        assert.are.equal(1, glfw.GetWindowParam(glfw.ICONIFIED))
        glfw.RestoreWindow()
        assert.are.equal(0, glfw.GetWindowParam(glfw.ICONIFIED))
    end)

    it('takes hints for the next window only', function()
        assert.are.equal(1, glfw.Init())
        glfw.OpenWindowHint(0x20012, 1) -- WINDOW_NO_RESIZE
        glfw.OpenWindowHint(glfw.STEREO + 100, 1) -- unknown targets are ignored
        assert.are.equal(1, glfw.OpenWindow(200, 150, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        assert.are.equal(1, glfw.GetWindowParam(0x20012))
        glfw.CloseWindow()
        assert.are.equal(1, glfw.OpenWindow(200, 150, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        assert.are.equal(0, glfw.GetWindowParam(0x20012))
    end)

    it('converts sizes by truncation; sizes it cannot take are ignored', function()
        open_window()
        local cases = {
            { { 640.9, 480.2 }, { 640, 480 } },
            { { '800', 300 }, { 800, 300 } },
            { { -1.5, 100 }, { 800, 300 } },
            { { nan, 100 }, { 800, 300 } },
            { { 0, 0 }, { 800, 300 } },
            { { 321, 'x' }, { 800, 300 } },
        }
        for _, case in ipairs(cases) do
            glfw.SetWindowSize(case[1][1], case[1][2])
            -- The new size comes with an event from the server, on its own time (30 s at least
            -- for a loaded machine; only a failing case waits that out).
            for _ = 1, 3000 do
                glfw.PollEvents()
                if select(1, glfw.GetWindowSize()) == case[2][1] then break end
                glfw.Sleep(0.01)
            end
            assert.are.same(case[2], { glfw.GetWindowSize() })
        end
    end)

    it('sleeps for fractions of a second and keeps a clock that may be set negative', function()
        open_window()
        local slept = duration(function() glfw.Sleep(0.1) end)
        assert.is_true(slept >= 0.09 and slept < 1, slept)
        -- No sleep at all (a second, had -1 been taken as 1), though Sleep(0) yields the
        -- processor, which a loaded machine can hand to others for tens of milliseconds.
        assert.is_true(duration(function() glfw.Sleep(-1) glfw.Sleep(nan) glfw.Sleep(0) end) < 0.5)
        glfw.SetTime(-5)
        assert.is_true(math.abs(glfw.GetTime() + 5) < 0.5)
        glfw.SetTime('2.5')
        assert.is_true(math.abs(glfw.GetTime() - 2.5) < 0.5)
    end)

    it('answers the desktop mode, GL version, extensions and processors', function()
        open_window()
        local mode = glfw.GetDesktopMode()
        assert.are.same({ Width = 1024, Height = 768 }, mode)
        assert.are_not.equal(mode, glfw.GetDesktopMode())
        local major = glfw.GetGLVersion()
        assert.is_true(major >= 1)
        assert.is_true(glfw.GetNumberOfProcessors() >= 1)
        assert.are.equal(1, glfw.ExtensionSupported('GL_ARB_texture_non_power_of_two'))
        for _, name in ipairs({ 'GL_ARB_texture', 'GL_ARB_texture_non_power_of_two GL_EXT_abgr', '', 12,
                                   'GL_ARB_texture_non_power_of_two\0junk' }) do
            assert.are.equal(0, glfw.ExtensionSupported(name), name)
        end
    end)

    it('refuses a title or name that has no text', function()
        open_window()
        glfw.SetWindowTitle(12.5)
        glfw.SetWindowTitle('t\195\169st')
        for _, value in ipairs({ {}, true, print }) do
            assert.are.equal('Bad arguments passed to function: SetWindowTitle', error_of(glfw.SetWindowTitle, value))
            assert.are.equal('Bad arguments passed to function: ExtensionSupported',
                error_of(glfw.ExtensionSupported, value))
            assert.are.equal('Bad arguments passed to function: LoadTexture2D', error_of(glfw.LoadTexture2D, value, 0))
        end
        assert.are.equal('Bad arguments passed to function: SetWindowTitle', error_of(glfw.SetWindowTitle, nil))
    end)

    it('gives no joystick values for counts of 0 or less, and empty tables for absent joysticks', function()
        open_window()
        for _, f in ipairs({ glfw.GetJoystickPos, glfw.GetJoystickButtons }) do
            assert.are.equal(0, select('#', f(0, 0)))
            assert.are.equal(0, select('#', f(0, -5)))
            assert.are.equal(0, select('#', f(0, nan)))
            for _, joy in ipairs({ 0, 15, 16, -1, 1e10, -1e10, nan, huge, 'x' }) do
                assert.are.same({}, f(joy, 1000))
                assert.are.same({}, f(joy, huge))
            end
        end
        for _, joy in ipairs({ 0, 16, -1, 99999, nan }) do
            for _, param in ipairs({ glfw.PRESENT, glfw.AXES, glfw.BUTTONS, 0, -1 }) do
                assert.are.equal(0, glfw.GetJoystickParam(joy, param))
            end
        end
    end)

    it('survives calls in any order and values of any kind', function()
        open_window()
        local values = { nan, huge, -huge, 2 ^ 31, -2 ^ 31 - 1, -1, 0, 'x', '12', true, {}, print }
        for _, v in ipairs(values) do
            glfw.SwapInterval(v)
            glfw.SetMousePos(v, v)
            glfw.SetMouseWheel(v)
            glfw.SetWindowPos(v, v)
            glfw.Enable(v)
            glfw.Disable(v)
            glfw.OpenWindowHint(v, v)
            glfw.GetKey(v)
            glfw.GetMouseButton(v)
            glfw.GetWindowParam(v)
            glfw.LoadTexture2D('.', v)
        end
        glfw.IconifyWindow()
        glfw.IconifyWindow()
        glfw.SetWindowSize(300, 200) -- ignored while iconified
        glfw.RestoreWindow()
        glfw.RestoreWindow()
        glfw.Disable(glfw.MOUSE_CURSOR)
        glfw.SwapBuffers()
        glfw.Enable(glfw.MOUSE_CURSOR)
        glfw.CloseWindow()
        for _ = 1, 2 do
            glfw.SwapBuffers()
            glfw.PollEvents()
            glfw.WaitEvents()
            glfw.SetWindowSize(300, 200)
            glfw.IconifyWindow()
            glfw.SetWindowTitle('gone')
            glfw.SwapInterval(1)
            glfw.Disable(glfw.MOUSE_CURSOR)
            assert.are.equal(0, glfw.GetWindowParam(glfw.OPENED))
            assert.are.same({ 0, 0 }, { glfw.GetMousePos() })
            assert.are.same({ 0, 0, 0 }, { glfw.GetGLVersion() })
            glfw.Terminate()
        end
    end)
end)
