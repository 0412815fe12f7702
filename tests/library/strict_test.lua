-- minkit.strict: misses in the native modules' tables name the nearest names, hits and the
-- modules' own metatables work as before, modules required later are covered, and strict globals.
local strict = require 'minkit.strict'
local message_of = require('test_errors').message_of

describe('minkit.strict', function()
    setup(function()
        require 'gl'
        require 'memarray'
        strict.modules() -- glfw and mixer are required only after this
    end)

    it('names a missing name of a module and the nearest ones it has, at the caller\'s line', function()
        local gl, glfw = require 'gl', require 'glfw'
        local cases = {
            { function() return glfw.KEY_ESCAPE end, 'glfw.KEY_ESCAPE is not in glfw; did you mean KEY_ESC' },
            { function() return gl.glVertex2 end, 'gl.glVertex2 is not in gl; did you mean glVertex2d, glVertex2f' },
            { function() return gl.GL_COLOR_BUFER_BIT end, 'did you mean GL_COLOR_BUFFER_BIT,' },
            { function() return glfw.getTime end, 'glfw.getTime is not in glfw; did you mean GetTime' },
            { function() return require('mixer').unint end, 'mixer.unint is not in mixer; did you mean uninit, init?' },
            { function() return glfw.zzzzzzzzzzzz end, 'glfw.zzzzzzzzzzzz is not in glfw' },
            { function() return glfw[1] end, 'glfw[1] is not in glfw' },
            { function() return memarray.size_of end, 'memarray.size_of is not in memarray; did you mean sizeof' },
        }
        for _, case in ipairs(cases) do
            local ok, err = pcall(case[1])
            assert.is_false(ok)
            assert.is_truthy(err:find(case[2], 1, true), err)
            assert.is_truthy(err:find('^strict_test%.lua:%d+: '), err)
        end
        assert.are.equal('glfw.zzzzzzzzzzzz is not in glfw', message_of(function() return glfw.zzzzzzzzzzzz end))
    end)

    it('leaves the names that are there and the modules\' own metatables as they were', function()
        local gl = require 'gl'
        assert.are.equal(0x4000, gl.GL_COLOR_BUFFER_BIT)
        assert.are.equal('function', type(require('glfw').GetTime))
        assert.are.equal(require('glfw'), glfw)
        -- memarray is its own metatable, with __call making arrays.
        local a = memarray('float', 4)
        a[2] = 1.5
        assert.are.equal(1.5, a[2])
        assert.are.equal(4, memarray.sizeof('float'))
        assert.are.equal('function', type(rawget(memarray, '__call')))
        -- A table of the game's own with an __index of its own: asked first.
        local t = strict.wrap(setmetatable({ x = 1 }, { __index = { y = 2 }, __call = function() return 'called' end }), 'thing')
        assert.are.same({ 1, 2, 'called' }, { t.x, t.y, t() })
        assert.are.equal('thing.z is not in thing; did you mean x, y?', message_of(function() return t.z end))
        assert.are.equal(t, strict.wrap(t, 'thing'))
        assert.are.equal('strict.wrap: expected a table, not nil', message_of(function() strict.wrap(nil, 'x') end))
    end)

    it('makes reading an undefined global an error when asked', function()
        strict.globals()
        finally(function() setmetatable(_G, nil) end)
        local ok, err = pcall(function() return pirnt end)
        assert.is_false(ok)
        assert.is_truthy(err:find("the global 'pirnt' is not defined; did you mean print", 1, true), err)
        -- A main chunk may ask (a module's `if jit then`).
        assert.is_nil(assert(loadstring('return undefined_in_a_main_chunk'))())
        new_global_for_test = 5
        assert.are.equal(5, new_global_for_test)
        new_global_for_test = nil
        assert.is_nil(rawget(_G, 'jit_or_not'))
    end)
end)
