-- Debian's own Lua C modules, linked against nothing but the Lua API this executable exports,
-- do real work in the host: values in and out, callbacks into Lua, and errors that the modules
-- raise from C (longjmps through their frames) caught by pcall with their messages intact.
local lpeg = require 'lpeg'
local re = require 're'
local cjson = require 'cjson'

describe('lpeg', function()
    -- Sums of integers with spaces, folded by a Lua function that lpeg calls back.
    local number = lpeg.C(lpeg.R('09') ^ 1) / tonumber
    local space = lpeg.S(' \t') ^ 0
    local sum = lpeg.Cf(number * (space * '+' * space * number) ^ 0, function(a, b) return a + b end)

    it('matches, captures and calls back into Lua', function()
        for _, case in ipairs {
            { '1 + 2 + 39', 42 },
            { '7', 7 },
            { '12 +', 12 }, -- the unmatched tail is left over
        } do
            assert.are.equal(case[2], sum:match(case[1]), case[1])
        end
        assert.is_nil(sum:match('+ 1'))
    end)

    it('compiles grammars written as text', function()
        local list = re.compile([[ list <- {| item (',' item)* |}  item <- { [a-z]+ } ]])
        assert.are.same({ 'ab', 'cd', 'e' }, list:match('ab,cd,e'))
    end)

    it('raises its errors through pcall', function()
        local ok, message = pcall(re.compile, 'a <- (')
        assert.is_false(ok)
        assert.matches('pattern error', message)
        ok, message = pcall(lpeg.match, sum, {})
        assert.is_false(ok)
        assert.matches('bad argument #2 to .* %(string expected, got table%)', message)
    end)
end)

describe('cjson', function()
    it('round-trips nested values', function()
        local value = { name = 'level 1', size = { 800, 600 }, spawn = { x = 1.5, y = -2 }, on = true }
        assert.are.same(value, cjson.decode(cjson.encode(value)))
        assert.are.equal(cjson.null, cjson.decode('[null]')[1])
        assert.are.equal('[1,"two",false]', cjson.encode { 1, 'two', false })
    end)

    it('raises its errors through pcall', function()
        for _, case in ipairs {
            { cjson.decode, '{"a": }', 'Expected value but found T_OBJ_END at character 7' },
            { cjson.decode, '[1, 2', "Expected comma or array end but found T_END" },
            { cjson.encode, { f = print }, 'Cannot serialise function' },
        } do
            local ok, message = pcall(case[1], case[2])
            assert.is_false(ok)
            assert.matches(case[3], message, 1, true)
        end
        local deep = {}
        for _ = 1, 2000 do deep = { deep } end
        local ok, message = pcall(cjson.encode, deep)
        assert.is_false(ok)
        assert.matches('excessive nesting', message, 1, true)
    end)
end)
