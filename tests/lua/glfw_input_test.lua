-- Real input through the glfw module: xdotool drives the private X server (XTEST), and the
-- events reach the Lua handlers named with the callback setters.
require 'glfw'
local testkit = require 'testkit'

local title = 'glfw input test'
local window_id

local function shell(command)
    assert(os.execute(command) == 0, command)
end

-- Sends input with xdotool; xdotool syncs with the server, so one poll then has it all.
local function xdo(args)
    shell('xdotool ' .. args)
    glfw.PollEvents()
end

-- Polls until done() holds, for events that the server sends on its own time (a resize, a
-- client message from another connection, a key repeat): for 30 s at least, which only a
-- failing case waits out.
local function poll_until(done)
    for _ = 1, 3000 do
        glfw.PollEvents()
        if done() then return true end
        glfw.Sleep(0.01)
    end
    return false
end

local function open_window()
    assert.are.equal(1, glfw.Init())
    assert.are.equal(1, glfw.OpenWindow(320, 240, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
    glfw.SetWindowTitle(title)
    -- (xdotool's own --sync waits half a second between its looks.)
    assert.is_true(poll_until(function()
        local search = io.popen("xdotool search --onlyvisible --name '^" .. title .. "$' 2>/dev/null | head -1")
        window_id = tonumber(search:read('*a'))
        search:close()
        return window_id ~= nil
    end))
    -- Buttons and the wheel go to the window under the pointer.
    shell('xdotool mousemove --window ' .. window_id .. ' 10 10')
    -- A new window's first input can take more than one poll to come in: wait for a key.
    local primed = false
    _G.on_prime = function() primed = true end
    glfw.SetKeyCallback('on_prime')
    shell('xdotool key Shift_L')
    assert.is_true(poll_until(function() return primed and glfw.GetMousePos() == 10 end))
    glfw.SetKeyCallback(nil)
    _G.on_prime = nil
end

-- Handlers that log their calls as { name, args... } into events.
local events
local function log_into(name)
    _G[name] = function(...) events[#events + 1] = { name, ... } end
end

local handler_names = { 'on_key', 'on_char', 'on_pos', 'on_button', 'on_wheel', 'on_size', 'on_close', 'on_refresh',
    'on_fail', '12', '', string.rep('h', 100) }

describe('glfw input', function()
    before_each(function()
        events = {}
        open_window()
    end)
    after_each(function()
        glfw.Terminate()
        for _, name in ipairs(handler_names) do _G[name] = nil end
    end)

    it('delivers key presses and releases with the 2.6 key codes', function()
        glfw.SetKeyCallback('on_key') -- no such global yet: events do nothing
        xdo('key a')
        assert.are.same({}, events)
        log_into('on_key')
        xdo('key a F1 Return Escape space 1 Shift_L slash Up KP_Add BackSpace')
        local codes = { 65, glfw.KEY_F1, glfw.KEY_ENTER, glfw.KEY_ESC, glfw.KEY_SPACE, 49, glfw.KEY_LSHIFT, 47,
            glfw.KEY_UP, glfw.KEY_KP_ADD, glfw.KEY_BACKSPACE }
        local expected = {}
        for _, code in ipairs(codes) do
            expected[#expected + 1] = { 'on_key', code, glfw.PRESS }
            expected[#expected + 1] = { 'on_key', code, glfw.RELEASE }
        end
        assert.are.same(expected, events)
    end)

    it('answers GetKey by upper-case character or code, while the key is down', function()
        xdo('keydown w')
        assert.are.same({ 1, 1, 0, 0 }, { glfw.GetKey('W'), glfw.GetKey(87), glfw.GetKey('w'), glfw.GetKey('') })
        assert.are.same({ 0, 0, 0 }, { glfw.GetKey(nil), glfw.GetKey(true), glfw.GetKey('\200') })
        xdo('keyup w')
        assert.are.equal(0, glfw.GetKey('W'))
        -- Sticky keys and buttons hold a release until it has been seen once.
        glfw.Enable(glfw.STICKY_KEYS)
        glfw.Enable(glfw.STICKY_MOUSE_BUTTONS)
        xdo('key w click --delay 0 1')
        assert.are.same({ 1, 0 }, { glfw.GetKey('W'), glfw.GetKey('W') })
        assert.are.same({ 1, 0 }, { glfw.GetMouseButton(0), glfw.GetMouseButton(0) })
    end)

    it('polls in SwapBuffers while AUTO_POLL_EVENTS is enabled', function()
        log_into('on_key')
        glfw.SetKeyCallback('on_key')
        shell('xdotool key a')
        glfw.SwapBuffers()
        assert.are.equal(2, #events)
        glfw.Disable(glfw.AUTO_POLL_EVENTS)
        shell('xdotool key a')
        glfw.SwapBuffers()
        assert.are.equal(2, #events)
        glfw.PollEvents()
        assert.are.equal(4, #events)
    end)

    it('delivers typed characters, each with a press and a release', function()
        log_into('on_char')
        glfw.SetCharCallback('on_char')
        xdo("type --delay 5 'Hi!'")
        assert.are.same({
            { 'on_char', 72, 1 }, { 'on_char', 72, 0 }, { 'on_char', 105, 1 }, { 'on_char', 105, 0 },
            { 'on_char', 33, 1 }, { 'on_char', 33, 0 },
        }, events)
    end)

    it('delivers mouse motion, buttons and the wheel position', function()
        log_into('on_pos')
        log_into('on_button')
        log_into('on_wheel')
        glfw.SetMousePosCallback('on_pos')   -- reports the current position at once
        glfw.SetMouseWheelCallback('on_wheel') -- and the wheel position
        assert.are.same({ { 'on_pos', 10, 10 }, { 'on_wheel', 0 } }, events)
        events = {}
        glfw.SetMouseButtonCallback('on_button')
        xdo('mousemove --window ' .. window_id .. ' 50 60')
        assert.are.same({ 50, 60 }, { glfw.GetMousePos() })
        xdo('click --delay 0 1')
        xdo('click --delay 0 3')
        xdo('mousedown 2')
        assert.are.equal(1, glfw.GetMouseButton(glfw.MOUSE_BUTTON_MIDDLE))
        xdo('mouseup 2')
        xdo('click --delay 0 4')
        xdo('click --delay 0 4')
        xdo('click --delay 0 5')
        assert.are.same({
            { 'on_pos', 50, 60 },
            { 'on_button', 0, 1 }, { 'on_button', 0, 0 }, { 'on_button', 1, 1 }, { 'on_button', 1, 0 },
            { 'on_button', 2, 1 }, { 'on_button', 2, 0 },
            { 'on_wheel', 1 }, { 'on_wheel', 2 }, { 'on_wheel', 1 },
        }, events)
        glfw.SetMouseWheel(10)
        assert.are.equal(10, glfw.GetMouseWheel())
        assert.are.equal(10, #events) -- setting the wheel calls nobody
        -- Showing a hidden cursor puts it at the window centre, and says so.
        glfw.Disable(glfw.MOUSE_CURSOR)
        glfw.Enable(glfw.MOUSE_CURSOR)
        assert.are.same({ 'on_pos', 160, 120 }, events[11])
        assert.are.same({ 160, 120 }, { glfw.GetMousePos() })
    end)

    it('drops key repeats unless KEY_REPEAT is enabled', function()
        log_into('on_key')
        log_into('on_char')
        glfw.SetKeyCallback('on_key')
        glfw.SetCharCallback('on_char')
        local function presses_and_chars()
            local presses, chars = 0, 0
            for _, e in ipairs(events) do
                if e[1] == 'on_key' and e[3] == glfw.PRESS then presses = presses + 1 end
                if e[1] == 'on_char' and e[3] == glfw.PRESS then chars = chars + 1 end
            end
            return presses, chars
        end
        local function released()
            for _, e in ipairs(events) do
                if e[1] == 'on_key' and e[3] == glfw.RELEASE then return true end
            end
            return false
        end
        -- Held past the server's first repeat (after 660 ms), unless the server is held up.
        events = {}
        shell('xdotool keydown x sleep 0.9 keyup x')
        assert.is_true(poll_until(released))
        assert.are.same({ 1, 1 }, { presses_and_chars() })
        -- Held until the repeats come, however late the server sends them.
        glfw.Enable(glfw.KEY_REPEAT)
        events = {}
        shell('xdotool keydown x')
        local repeated = poll_until(function() return (presses_and_chars()) > 1 end)
        shell('xdotool keyup x')
        assert.is_true(repeated)
        assert.is_true(poll_until(released))
        local presses, chars = presses_and_chars()
        assert.is_true(presses > 1 and chars == presses, presses .. ' ' .. chars)
    end)

    it('runs the size handler inside SetWindowSizeCallback, then at each change, with a refresh', function()
        log_into('on_size')
        glfw.SetWindowSizeCallback('on_size')
        assert.are.same({ { 'on_size', 320, 240 } }, events)
        local refreshes = 0
        _G.on_refresh = function() refreshes = refreshes + 1 end
        glfw.SetWindowRefreshCallback('on_refresh')
        glfw.SetWindowSize(400, 300)
        assert.is_true(poll_until(function() return #events == 2 and refreshes > 0 end))
        assert.are.same({ { 'on_size', 320, 240 }, { 'on_size', 400, 300 } }, events)
    end)

    it("lets the close handler's answer decide", function()
        -- { handler or nil, whether the window closes }
        local cases = {
            { function() return 0 end, false },
            { function() return true end, false },
            { function() end, false },
            { function() error('no') end, false },
            { function() return glfw.TRUE end, true },
            { function() return '2' end, true },
            { function() error(3, 0) end, true }, -- a numeric error value is the answer
            { function() return 0.9 end, false }, -- truncated toward zero
            { function() return -2.5 end, true },
            { nil, true },
            { { 'not a function' }, true }, -- a name that leads to no function
        }
        for i, case in ipairs(cases) do
            if i > 1 then open_window() end
            local calls = 0
            if type(case[1]) == 'function' then
                _G.on_close = function() calls = calls + 1 return case[1]() end
                glfw.SetWindowCloseCallback('on_close')
            elseif case[1] then
                _G.on_close = case[1]
                glfw.SetWindowCloseCallback('on_close')
            end
            testkit.request_close(window_id)
            poll_until(function() return calls > 0 or glfw.GetWindowParam(glfw.OPENED) == 0 end)
            assert.are.equal(case[2] and 0 or 1, glfw.GetWindowParam(glfw.OPENED), i)
            assert.are.equal(type(case[1]) == 'function' and 1 or 0, calls, i)
            -- A refused request leaves the window working.
            if not case[2] then
                glfw.SwapBuffers()
                assert.are.equal(1, glfw.GetWindowParam(glfw.OPENED))
            end
            glfw.Terminate()
        end
    end)

    it('leaves the Lua stack as it was after a burst of failing handlers, polled from a coroutine', function()
        assert.is_nil(coroutine.running()) -- the module was opened on the main thread
        local calls, threads = 0, {}
        _G.on_key = function()
            calls = calls + 1
            threads[coroutine.running() or 'main'] = true
            error('handler fails')
        end
        _G.on_pos = { 'not a function' }
        glfw.SetKeyCallback('on_key')
        glfw.SetMousePosCallback('on_pos')
        local before, after = coroutine.wrap(function()
            local top = testkit.main_top()
            shell('xdotool key a b c d e f g h i j k l m n o p q r s t mousemove --window ' .. window_id .. ' 30 40')
            glfw.PollEvents()
            return top, testkit.main_top()
        end)()
        assert.are.equal(before, after)
        assert.are.equal(40, calls)
        assert.are.same({ main = true }, threads)
    end)

    it('runs handlers on a thread of its own when the module was opened in a coroutine', function()
        local threads = {}
        _G.on_key = function() threads[#threads + 1] = coroutine.running() or 'main' end
        glfw.SetKeyCallback('on_key')
        local opener = coroutine.create(function() package.preload.glfw() end)
        assert.is_true(coroutine.resume(opener))
        opener = nil
        collectgarbage()
        xdo('key a')
        package.preload.glfw() -- back to the main thread
        xdo('key b')
        assert.are.equal(4, #threads)
        assert.are.equal('thread', type(threads[1]))
        assert.are.equal(threads[1], threads[2])
        assert.are.same({ 'main', 'main' }, { threads[3], threads[4] })
    end)

    it('returns from WaitEvents once an event has come', function()
        log_into('on_key')
        glfw.SetKeyCallback('on_key')
        shell('xdotool key a')
        glfw.WaitEvents()
        assert.are_not.same({}, events)
    end)

    it('resolves the name at each event: any name, the function of the moment', function()
        glfw.SetKeyCallback('on_' .. string.lower('KEY')) -- built at run time, then dropped
        collectgarbage()
        log_into('on_key')
        xdo('key a')
        _G.on_key = function(key, action) events[#events + 1] = { 'replaced', key, action } end
        xdo('key b')
        _G.on_key = nil
        xdo('key c')
        assert.are.same({ { 'on_key', 65, 1 }, { 'on_key', 65, 0 }, { 'replaced', 66, 1 }, { 'replaced', 66, 0 } },
            events)

        for _, name in ipairs({ 12, '', string.rep('h', 100) }) do
            events = {}
            log_into(tostring(name))
            glfw.SetKeyCallback(name)
            xdo('key d')
            assert.are.same({ { tostring(name), 68, 1 }, { tostring(name), 68, 0 } }, events)
        end
    end)

    it('removes a callback when given no name', function()
        log_into('on_key')
        for _, args in ipairs({ { _G.on_key }, { nil }, {}, { true } }) do
            glfw.SetKeyCallback('on_key')
            glfw.SetKeyCallback(unpack(args))
            xdo('key a')
        end
        assert.are.same({}, events)
        -- The name stayed: giving a name again is enough... of any kind.
        glfw.SetKeyCallback('on_key')
        xdo('key a')
        assert.are.equal(2, #events)
    end)

    it('treats a failing lookup of the name as a failed call', function()
        local meta = getmetatable(_G)
        local lookups = 0
        setmetatable(_G, { __index = function(_, name)
            if name == 'on_fail' then
                lookups = lookups + 1
                error('lookup fails')
            end
        end })
        local ok, err = pcall(function()
            glfw.SetKeyCallback('on_fail')
            glfw.SetWindowCloseCallback('on_fail')
            xdo('key a b c')
            testkit.request_close(window_id)
            -- Three presses, three releases, and the close request, which comes on its own time.
            poll_until(function() return lookups >= 7 end)
        end)
        setmetatable(_G, meta)
        assert.is_true(ok, err)
        assert.are.equal(7, lookups)
        -- The failed close call answered 0 (its error value is no number): the window stays.
        assert.are.equal(1, glfw.GetWindowParam(glfw.OPENED))
    end)

    it('drops all callbacks when a window opens', function()
        log_into('on_key')
        glfw.SetKeyCallback('on_key')
        glfw.CloseWindow()
        glfw.SetKeyCallback('on_key') -- without a window: installs nothing
        open_window()
        xdo('key a')
        assert.are.same({}, events)
        glfw.SetKeyCallback('on_key')
        xdo('key a')
        assert.are.equal(2, #events)
    end)

    it('lets handlers close the window or terminate in the middle of a burst', function()
        _G.on_key = function() glfw.CloseWindow() end
        glfw.SetKeyCallback('on_key')
        xdo('key a b c')
        assert.are.equal(0, glfw.GetWindowParam(glfw.OPENED))
        open_window()
        _G.on_key = function() glfw.Terminate() glfw.PollEvents() glfw.SwapBuffers() end
        glfw.SetKeyCallback('on_key')
        xdo('key a b c')
        assert.are.equal(0, glfw.GetTime())
        open_window()
        assert.are.equal(1, glfw.GetWindowParam(glfw.OPENED))
    end)
end)
