-- minkit.random: Park and Miller's sequence, the helpers' ranges and errors, and (through the
-- file RANDOM_RESULTS, one per flavour, compared by random.flavours_agree) the same numbers in
-- both hosts.
local random = require 'minkit.random'
local error_of = require('test_errors').error_of

describe('minkit.random', function()
    it('is the minimal standard generator', function()
        -- Seed 0 starts from state 1; the published check: the 10000th state is 1043618065.
        local g = random.new(0)
        assert.are.equal((16807 - 1) / 2147483646, g:next())
        assert.are.equal(282475249, (g:next() * 2147483646) + 1)
        for _ = 3, 10000 do g:next() end
        assert.are.equal(1043618065, g:get_state())
    end)

    it('gives the example game\'s numbers for its seeds', function()
        -- The example game's own generator before it used this module, inlined.
        for _, seed in ipairs({ 1, 7, 123456789, -5, 2.75, 2147483646, 4e9 }) do
            local state = math.floor(seed) % 2147483646 + 1
            local g = random.new(seed)
            for _ = 1, 1000 do
                state = state * 16807 % 2147483647
                assert.are.equal((state - 1) / 2147483646, g:next())
            end
        end
    end)

    it('keeps int, float, pick and shuffle in their ranges and covers them', function()
        local g = random.new(99)
        local seen = {}
        for _ = 1, 2000 do
            local n = g:int(-2, 3)
            assert.is_true(n >= -2 and n <= 3 and n == math.floor(n))
            seen[n] = true
            local six = g:int(6)
            assert.is_true(six >= 1 and six <= 6)
            local f = g:float(-1, 1)
            assert.is_true(f >= -1 and f < 1)
            local x = g:next()
            assert.is_true(x >= 0 and x < 1)
        end
        for n = -2, 3 do assert.is_true(seen[n], 'never ' .. n) end
        assert.are.equal(5, g:int(5, 5))
        assert.are.equal('b', g:pick({ 'b' }))
        local t = g:shuffle({ 1, 2, 3, 4, 5, 6, 7, 8 })
        table.sort(t)
        assert.are.same({ 1, 2, 3, 4, 5, 6, 7, 8 }, t)
    end)

    it('goes on from a saved state and clones independently', function()
        local a = random.new(5)
        a:next()
        local b = random.new(1)
        b:set_state(a:get_state())
        local c = a:clone()
        local x = a:next()
        assert.are.equal(x, b:next())
        assert.are.equal(x, c:next())
        c:next()
        assert.are.equal(a:next(), b:next())
    end)

    it('refuses bad arguments with a message naming them', function()
        local g = random.new(1)
        local cases = {
            { function() random.new(0 / 0) end, 'random.new: the seed must be a finite number, not' },
            { function() random.new('x') end, 'random.new: the seed must be a finite number, not "x"' },
            { function() random.new(math.huge) end, 'the seed must be a finite number, not inf' },
            { function() g:int(1.5, 3) end, 'int: lo must be a whole number, not 1.5' },
            { function() g:int(1, {}) end, 'int: hi must be a finite number, not table' },
            { function() g:int(3, 1) end, 'int: the range 3..1 is empty' },
            { function() g:int(0) end, 'int: the range 1..0 is empty' },
            { function() g:int(0, 2 ^ 40) end, 'is too wide' },
            { function() g:float(0, 0 / 0) end, 'float: hi must be a finite number, not nan' },
            { function() g:float(-(0 / 0)) end, 'float: hi must be a finite number, not nan' },
            { function() g:float(5, 1) end, 'float: the range [5, 1) is empty (lo is above hi)' },
            { function() g:float(-0.5) end, 'float: the range [0, -0.5) is empty' },
            { function() g:pick({}) end, 'pick: the table is empty' },
            { function() g:pick(nil) end, 'pick: expected a table, not nil' },
            { function() g:shuffle('abc') end, 'shuffle: expected a table, not string' },
            { function() g:set_state(0) end, 'set_state: the state must be from 1 to 2147483646, not 0' },
            { function() g:set_state(2147483647) end, 'set_state: the state must be from 1 to 2147483646' },
        }
        for _, case in ipairs(cases) do
            -- At the caller's line: the game's, not the library's.
            local message = error_of(case[1])
            assert.is_truthy(message and message:find('^[^:]*random_test%.lua:%d+: ')
                and message:find(case[2], 1, true), tostring(message))
        end
    end)

    it('writes its numbers for the comparison of the two hosts', function()
        local path = assert(os.getenv('RANDOM_RESULTS'), 'RANDOM_RESULTS is not set')
        local out = assert(io.open(path, 'w'))
        for _, seed in ipairs({ 0, 1, 42, -17, 1e9, 2147483645.5 }) do
            local g = random.new(seed)
            for _ = 1, 300 do
                out:write(('%.17g %d %.17g\n'):format(g:next(), g:int(-1000000, 1000000), g:float(-3.5, 1e6)))
            end
            local t = {}
            for i = 1, 20 do t[i] = i end
            out:write(table.concat(g:shuffle(t), ' '), '\n')
        end
        assert(out:close())
    end)
end)
