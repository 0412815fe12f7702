-- Memory arrays whose blocks change while loops use them: re-allocated inside a hot loop,
-- made and dropped by the thousand, changed between the resumes of a coroutine, collected while
-- another finalizer still reads them, and the module opened again. In minlua-jit the element
-- access is Lua code that LuaJIT compiles (src/host/memarray_jit.cpp): no element may ever be
-- read or written through the pointer of a block that is gone (run this file under Valgrind to
-- see it; see docs/luajit.md).
local memarray = require 'memarray'
local message_of = require('test_errors').message_of

local function get(a, i) return a[i] end
local function set(a, i, v) a[i] = v end

describe('arrays whose block changes', function()
    it('follow a realloc made inside a hot loop, to smaller, larger and other types', function()
        local a = memarray('float', 64)
        for j = 0, 63 do a[j] = j end
        local types = { 'uchar', 'double', 'short', 'GLuint', 'float' }
        local sum, refused = 0, 0
        for i = 1, 20000 do
            local n = a:length()
            a[i % n] = i % 100
            sum = sum + a[(i * 7) % n]
            if i % 37 == 0 then
                a:realloc(types[i % #types + 1], 1 + i % 50)
                for j = 0, a:length() - 1 do a[j] = j end
                -- One past the new end is refused, the last element is there.
                if message_of(get, a, a:length()) == 'index out of range' then refused = refused + 1 end
                assert.equal(a:length() - 1, a[a:length() - 1])
            end
        end
        assert.equal(math.floor(20000 / 37), refused)
        assert.is_true(sum > 0)
    end)

    it('are made, used and dropped by the thousand', function()
        local total = 0
        for i = 1, 5000 do
            local b = memarray(i % 2 == 0 and 'int' or 'double', 1 + i % 9)
            local k = i % b:length()
            b[k] = i
            total = total + b[k]
            if i % 500 == 0 then collectgarbage() end
        end
        assert.equal(5000 * 5001 / 2, total)
    end)

    it('change between the resumes of a coroutine that indexes them', function()
        local a = memarray('int', 100)
        local worker = coroutine.wrap(function()
            local refused = 0
            for i = 1, 3000 do
                local ok = pcall(set, a, i % 100, i)
                if ok then
                    assert.equal(i, a[i % 100])
                else
                    refused = refused + 1
                end
                if i % 10 == 0 then coroutine.yield(refused) end
            end
            return refused
        end)
        local refused
        for round = 1, 300 do
            refused = worker()
            a:realloc('int', round % 2 == 0 and 100 or 7)
        end
        -- Every round with 7 elements refuses the indices from 7 on: 10 calls, 10 indices in a row.
        assert.is_true(refused > 0)
    end)

    it('read as empty once collected, from another finalizer of the same cycle', function()
        local seen = {}
        -- A watcher whose finalizer reads an array that nothing else holds; both become garbage
        -- when this returns.
        -- Made in either order, so that the array's own finalizer runs before the watcher's in
        -- some rounds (the array is then empty) and after it in others.
        local function watch(array_first)
            local watcher, a
            if array_first then
                a, watcher = memarray('double', 4), newproxy(true)
            else
                watcher, a = newproxy(true), memarray('double', 4)
            end
            a[0] = 1.5
            getmetatable(watcher).__gc = function()
                local ok, v = pcall(get, a, 0)
                seen[#seen + 1] = ok and v or v:gsub('^.-:%d+: ', '')
            end
        end
        local count = {}
        for i = 1, 20 do
            watch(i % 2 == 0)
            collectgarbage()
            collectgarbage()
        end
        for _, v in ipairs(seen) do count[v] = (count[v] or 0) + 1 end
        assert.same({ [1.5] = 10, ['index out of range'] = 10 }, count)
    end)

    it('keep working when the module is opened again', function()
        local a = memarray('float', 4)
        local realloc = a.realloc
        a[3] = 2
        package.loaded.memarray = nil
        local again = require 'memarray'
        assert.equal('table', type(again))
        assert.equal(getmetatable(a), getmetatable(again('float', 1)))
        assert.equal(2, a[3])
        realloc(a, 'float', 2) -- the method from before
        assert.equal('index out of range', message_of(get, a, 3))
        a[1] = 5
        assert.equal(5, a[1])
        a:realloc('uchar', 1)
        assert.equal('index out of range', message_of(set, a, 1, 1))
        package.loaded.memarray = memarray
    end)

    it('have no fields beyond the methods and metamethods', function()
        local names = {}
        for k in pairs(getmetatable(memarray('int', 1))) do names[#names + 1] = k end
        table.sort(names)
        assert.same({ '__gc', '__index', '__newindex', '__tostring', 'from_netstr', 'from_str', 'length', 'ptr',
            'realloc', 'size', 'to_netstr', 'to_str' }, names)
    end)

    if jit then
        it('keep one FFI state when a game requires ffi anew (minlua-jit)', function()
            local ffi = require 'ffi'
            local a = memarray('uint', 2)
            a[1] = 7
            package.loaded.ffi = nil
            assert.equal(ffi, require 'ffi')
            a[0] = -1
            assert.equal(4294967295, a[0])
            assert.equal(7, a[1])
        end)
    end
end)
