-- Calls between C and Lua under both interpreters. Window handlers run from a loop hot enough
-- for LuaJIT to compile it (in minlua-jit; in minlua the same loop is interpreted): the
-- module's C function calls back into Lua while the loop's compiled code is on the stack, and
-- the handlers get compiled themselves. Loop and handlers must both keep every value, also
-- when a handler fails. And lua_setlevel, which LuaJIT lacks, from a C module.
require 'glfw'

describe('handlers called from a hot loop', function()
    before_each(function()
        assert.are.equal(1, glfw.Init())
        assert.are.equal(1, glfw.OpenWindow(320, 240, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
    end)
    after_each(function()
        _G.on_size = nil
        glfw.Terminate()
    end)

    -- { name, handler failing on every third call }
    for _, case in ipairs { { 'that return', false }, { 'that fail every third call', true } } do
        it('keeps the values of the loop and of handlers ' .. case[1], function()
            local calls, area = 0, 0
            _G.on_size = function(width, height)
                calls = calls + 1
                area = area + width * height * 0.5
                if case[2] and calls % 3 == 0 then error('handler failed') end
            end
            local sum = 0
            for i = 1, 3000 do
                glfw.SetWindowSizeCallback('on_size') -- runs the handler at once
                sum = sum + i * 0.25
            end
            assert.are.equal(3000, calls)
            assert.are.equal(3000 * 320 * 240 * 0.5, area)
            assert.are.equal(3000 * 3001 / 2 * 0.25, sum)
        end)
    end

    it('has the compiler on in minlua-jit', function()
        if os.getenv('HOST_FLAVOUR') == 'minlua-jit' then
            assert.is_true((jit.status()))
        else
            assert.is_nil(rawget(_G, 'jit'))
        end
    end)
end)

describe('lua_setlevel, called by a C module', function()
    it('leaves the thread it was given to run and yield as before', function()
        local testkit = require 'testkit'
        local co = coroutine.create(function(a)
            local b = coroutine.yield(a + 1)
            return b * 2
        end)
        testkit.set_level(co)
        assert.are.same({ true, 2 }, { coroutine.resume(co, 1) })
        testkit.set_level(co)
        assert.are.same({ true, 10 }, { coroutine.resume(co, 5) })
        assert.has_error(function() testkit.set_level(1) end)
    end)
end)
