-- Memory arrays: creation, elements, views, re-allocation, raw copies and misuse.
local memarray = require 'memarray'

local nan, inf = 0 / 0, math.huge
local out_of_range = 'index out of range'

local expect_error = require('test_errors').expect_error

-- The numeric address of a light userdata, from its "userdata: 0x…" form (Lua 5.1 on Windows
-- writes the digits alone).
local function address(p)
    assert.equal('userdata', type(p))
    return tonumber(tostring(p):match('^userdata: 0?x?(%x+)$'), 16)
end

local function allocation_failure(bytes, type_name, count)
    return ('memarray:__call(): memory allocation failure for %s bytes (%s x %s)\n'):format(bytes, type_name, count)
end

local every_type = {
    -- name, size, what -1 reads back as
    { 'char', 1, -1 }, { 'uchar', 1, 255 }, { 'short', 2, -1 }, { 'ushort', 2, 65535 },
    { 'int', 4, -1 }, { 'uint', 4, 4294967295 }, { 'long', 4, -1 }, { 'ulong', 4, 4294967295 },
    { 'float', 4, -1 }, { 'double', 8, -1 }, { 'GLboolean', 1, 255 }, { 'GLbyte', 1, -1 },
    { 'GLubyte', 1, 255 }, { 'GLshort', 2, -1 }, { 'GLushort', 2, 65535 }, { 'GLint', 4, -1 },
    { 'GLuint', 4, 4294967295 }, { 'GLsizei', 4, -1 }, { 'GLenum', 4, 4294967295 },
    { 'GLbitfield', 4, 4294967295 }, { 'GLfloat', 4, -1 }, { 'GLdouble', 8, -1 },
}

describe('memarray module', function()
    it('is a callable table of its own, also stored in the global memarray', function()
        assert.equal(memarray, _G.memarray)
        assert.equal('0.5', memarray.VERSION)
        assert.equal(memarray, getmetatable(memarray))
        assert.equal('function', type(memarray.sizeof))
        assert.equal('function', type(memarray.memcpy))
        assert.equal(memarray, require 'memarray')
    end)

    it('knows the size of all 22 element types, by exact name', function()
        for _, row in ipairs(every_type) do
            assert.equal(row[2], memarray.sizeof(row[1]))
        end
        assert.has_error(function() memarray.sizeof('Float') end, "memarray:sizeof(): unknown type 'Float'")
        assert.has_error(function() memarray.sizeof(8) end, "memarray:sizeof(): unknown type '8'")
        for _, bad in ipairs({ true, {}, print, io.stdout }) do
            expect_error('string expected', memarray.sizeof, bad)
        end
        expect_error('string expected', memarray.sizeof)
    end)
end)

describe('creating an array', function()
    it('gives empty arrays with no valid index', function()
        for _, case in ipairs({ { memarray(), 'uchar' }, { memarray('float'), 'float' } }) do
            local a, type_name = case[1], case[2]
            assert.equal(0, a:size())
            assert.equal(0, a:length())
            assert.truthy(tostring(a):find('^memarray%(' .. type_name .. ',0,[^,]+%)@'))
            assert.has_error(function() return a[0] end, out_of_range)
            assert.has_error(function() a[0] = 1 end, out_of_range)
            assert.has_error(function() a:ptr() end, out_of_range)
            assert.equal('', a:to_str())
        end
    end)

    it('sizes the block from the count, truncated toward zero', function()
        local cases = {
            { 'float', 3, 3, 12 }, { 'double', 2.9, 2, 16 }, { 'short', -0.5, 0, 0 },
            { 'GLubyte', '7', 7, 7 }, { 'int', nil, 0, 0 }, { nil, 5, 5, 5 },
        }
        for _, case in ipairs(cases) do
            local a = memarray(case[1], case[2])
            assert.equal(case[3], a:length())
            assert.equal(case[4], a:size())
        end
    end)

    it('refuses unknown type names and leaves the array unchanged', function()
        assert.has_error(function() memarray('Float', 3) end, "memarray:realloc(): unknown type 'Float'")
        assert.has_error(function() memarray(5) end, "memarray:realloc(): unknown type '5'")
        local a = memarray('int', 2)
        a[1] = 9
        assert.has_error(function() a:realloc('integer', 4) end, "memarray:realloc(): unknown type 'integer'")
        assert.equal(2, a:length())
        assert.equal(9, a[1])
    end)

    it('refuses counts that no block holds with the allocation failure', function()
        local cases = {
            { 'float', -5, allocation_failure(-20, 'float', -5) },
            { 'uchar', -1.5, allocation_failure(-1, 'uchar', -1) },
            { 'double', 2 ^ 61, allocation_failure('9223372036854775807', 'double', '2305843009213693952') },
            { 'short', inf, allocation_failure('9223372036854775807', 'short', '9223372036854775807') },
            { 'int', -inf, allocation_failure('-9223372036854775808', 'int', '-9223372036854775808') },
            { 'GLfloat', nan, allocation_failure(0, 'GLfloat', 0) },
            -- Fits the size type, but no allocator can give it.
            { 'float', 1e15, allocation_failure('4000000000000000', 'float', '1000000000000000') },
        }
        for _, case in ipairs(cases) do
            assert.has_error(function() memarray(case[1], case[2]) end, case[3])
            local a = memarray('int', 4)
            assert.has_error(function() a:realloc(case[1], case[2]) end, case[3])
            -- After the failure: no block, and the requested type marked as not owned.
            assert.equal(0, a:length())
            assert.equal(0, a:size())
            assert.truthy(tostring(a):find('^memarray%(' .. case[1] .. ',0,[^,]+,inherited%)@'))
            assert.has_error(function() return a[0] end, out_of_range)
        end
    end)
end)

describe('array elements', function()
    it('are indexed from 0 with the key truncated toward zero', function()
        local a = memarray('float', 3)
        for i = 0, 2 do a[i] = i + 0.5 end
        assert.equal(12, a:size())
        assert.equal(3, a:length())
        assert.equal(1.5, a[1.9])
        assert.equal(0.5, a[-0.5])
        a[2.99] = 7
        assert.equal(7, a[2])
        for _, key in ipairs({ 3, -1, -1.5, 3.5, nan, inf, -inf, 2 ^ 32, 2 ^ 32 + 1, 1e300 }) do
            assert.has_error(function() return a[key] end, out_of_range)
            assert.has_error(function() a[key] = 1 end, out_of_range)
            assert.has_error(function() a:ptr(key) end, out_of_range)
        end
    end)

    it('store numbers by the write class of their type', function()
        local cases = {
            { 'uchar', 300, 44 }, { 'uchar', -1, 255 }, { 'char', 200, -56 },
            { 'ushort', -1, 65535 }, { 'short', 70000, -32768 }, { 'short', -70000, -32768 },
            { 'uint', 3000000000, 3000000000 }, { 'int', 3000000000, -2147483648 },
            { 'uint', -1, 4294967295 }, { 'int', 2.7, 2 }, { 'int', -2.7, -2 },
            { 'float', 0.1, 0.100000001490116119384765625 }, { 'double', 0.1, 0.1 },
            { 'int', nan, -2147483648 }, { 'short', inf, -32768 }, { 'ushort', -inf, 0 },
            { 'uint', 1e300, 0 }, { 'float', 1e300, inf }, { 'GLdouble', -inf, -inf },
        }
        for _, case in ipairs(cases) do
            local a = memarray(case[1], 2)
            a[1] = case[2]
            assert.equal(case[3], a[1])
        end
    end)

    it('read back by the signedness of all 22 types', function()
        for _, row in ipairs(every_type) do
            local a = memarray(row[1], 3)
            assert.equal(3 * row[2], a:size())
            a[2] = -1
            assert.equal(row[3], a[2])
        end
    end)

    it('take the number conversion of the stored value, and 0 for non-numbers', function()
        local a = memarray('int', 2)
        local cases = { { '7', 7 }, { ' 12 ', 12 }, { '0x10', 16 }, { 'abc', 0 }, { true, 0 }, { false, 0 },
            { nil, 0 }, { {}, 0 }, { print, 0 }, { io.stdout, 0 }, { a, 0 } }
        for _, case in ipairs(cases) do
            a[1] = 99
            a[1] = case[1]
            assert.equal(case[2], a[1])
        end
    end)

    it('take only numbers as keys; other keys find the methods', function()
        local a = memarray('int', 2)
        assert.has_error(function() a['1'] = 7 end, 'memarray*:__newindex key must be number')
        for _, key in ipairs({ 'size', true, {}, print }) do
            assert.has_error(function() a[key] = 7 end, 'memarray*:__newindex key must be number')
        end
        assert.is_nil(a['1'])
        assert.is_nil(a.nothing)
        assert.is_nil(a[true])
        assert.is_nil(a[io.stdout])
        assert.equal(getmetatable(a).size, a.size)
        assert.equal(a.length, a['length'])
        assert.equal(2, a:length())
    end)
end)

describe('array addresses and descriptions', function()
    it('ptr gives element addresses', function()
        local a = memarray('double', 4)
        assert.equal(address(a:ptr()) + 24, address(a:ptr(3)))
        assert.equal(address(a:ptr(0)), address(a:ptr(0.7)))
        assert.equal(address(a:ptr()) + 8, address(a:ptr('1')))
        expect_error('number expected', a.ptr, a, 'x')
        expect_error('number expected', a.ptr, a, true)
        expect_error('number expected', a.ptr, a, {})
    end)

    it('tostring shows type, length, block and record', function()
        local a = memarray('float', 4)
        local type_name, length, block, record = tostring(a):match('^memarray%((%a+),(%d+),0x(%x+)%)@0x(%x+)$')
        assert.equal('float', type_name)
        assert.equal('4', length)
        assert.equal(address(a:ptr()), tonumber(block, 16))
        assert.is_not_nil(record)
        assert.are_not.equal(tostring(a):match('@.*'), tostring(memarray('float', 4)):match('@.*'))
        local v = memarray('float', 2, a:ptr(2))
        assert.truthy(tostring(v):find('^memarray%(float,2,0x%x+,inherited%)@0x%x+$'))
    end)
end)

describe('views over other memory', function()
    it('see and change the viewed elements', function()
        local b = memarray('float', 8)
        for i = 0, 7 do b[i] = i * 10 end
        local v = memarray('float', 2, b:ptr(4))
        assert.equal(2, v:length())
        assert.equal(8, v:size())
        assert.equal(40, v[0])
        assert.equal(50, v[1])
        assert.has_error(function() return v[2] end, out_of_range)
        v[0] = -1
        assert.equal(-1, b[4])
    end)

    it('leave the owner intact when collected or re-allocated', function()
        local b = memarray('int', 4)
        for i = 0, 3 do b[i] = i + 1 end
        local v = memarray('int', 2, b:ptr(1))
        v:realloc('int', 3) -- releases the view, then owns a block of its own
        v:realloc('short', 2, b:ptr(2))
        v = nil
        collectgarbage()
        collectgarbage()
        for i = 0, 3 do assert.equal(i + 1, b[i]) end
    end)

    it('may start at any byte', function()
        local bytes = memarray('uchar', 9)
        local v = memarray('double', 1, bytes:ptr(1))
        v[0] = 1
        assert.equal(1, v[0])
        assert.equal('\0\0\0\0\0\0\240\63', bytes:to_str():sub(2))
    end)

    it('need an address unless empty, checked before the array changes', function()
        for _, pointer in ipairs({ false, true, 5, 'x', {}, print }) do
            local a = memarray('int', 1)
            a[0] = 3
            assert.has_error(function() a:realloc('float', 2, pointer) end,
                'memarray:realloc(): pointer argument holds no address')
            assert.equal(1, a:length())
            assert.equal(3, a[0])
        end
        assert.has_error(function() memarray('float', 2, nil) end,
            'memarray:realloc(): pointer argument holds no address')
        local empty = memarray('float', 0, nil)
        assert.equal(0, empty:length())
        assert.truthy(tostring(empty):find(',inherited)@', 1, true))
        assert.has_error(function() empty:ptr() end, out_of_range)
    end)

    it('over a full userdata must fit its block, and never over an array record', function()
        local file_block = memarray('uchar', 0, io.stdout)
        assert.equal(0, file_block:length())
        assert.has_error(function() memarray('uchar', 4096, io.stdout) end)
        local a = memarray('float', 4)
        assert.has_error(function() memarray('uchar', 4, a) end,
            'memarray:realloc(): pointer argument is an array; pass its ptr()')
        assert.has_error(function() a:realloc('uchar', 1, a) end,
            'memarray:realloc(): pointer argument is an array; pass its ptr()')
        assert.equal(4, a:length())
    end)
end)

describe('realloc', function()
    it('returns the array with a fresh block of the new type', function()
        local a = memarray('uchar', 10)
        assert.equal(a, a:realloc('int', 5))
        assert.equal(5, a:length())
        assert.equal(20, a:size())
        assert.truthy(tostring(a):find('^memarray%(int,5,'))
        for i = 0, 4 do a[i] = -i end
        for i = 0, 4 do assert.equal(-i, a[i]) end
        a:realloc()
        assert.equal(0, a:length())
        assert.truthy(tostring(a):find('^memarray%(uchar,0,[^,]+%)@'))
        a:realloc('GLdouble', 3)
        assert.equal(24, a:size())
    end)
end)

describe('memcpy', function()
    it('copies bytes between addresses and returns nothing', function()
        local a, b = memarray('int', 3), memarray('int', 3)
        for i = 0, 2 do a[i], b[i] = 0, 100 + i end
        assert.equal(0, select('#', memarray.memcpy(a:ptr(), b:ptr(), b:size())))
        for i = 0, 2 do assert.equal(100 + i, a[i]) end
        a[0], a[1] = 0, 0
        memarray.memcpy(a:ptr(1), b:ptr(0), 4.9)
        assert.equal(0, a[0])
        assert.equal(100, a[1])
        memarray.memcpy(a:ptr(), b:ptr(), 0)
        assert.equal(0, a[0])
    end)

    it('takes only light userdata addresses and sane byte counts', function()
        local a = memarray('int', 3)
        for _, bad in ipairs({ a, io.stdout, 'x', 1, true, {}, print }) do
            expect_error('lightuserdata expected', memarray.memcpy, bad, a:ptr(), 4)
            expect_error('lightuserdata expected', memarray.memcpy, a:ptr(), bad, 4)
        end
        expect_error('lightuserdata expected', memarray.memcpy)
        for _, bad in ipairs({ 'x', true, {}, print }) do
            expect_error('number expected', memarray.memcpy, a:ptr(), a:ptr(), bad)
        end
        expect_error('number expected', memarray.memcpy, a:ptr(), a:ptr())
        for _, bad in ipairs({ -1, -1e300, nan, inf, -inf, 2 ^ 64, 1e300 }) do
            expect_error('byte count out of range', memarray.memcpy, a:ptr(), a:ptr(), bad)
        end
    end)
end)

describe('misuse', function()
    local methods = { 'size', 'length', 'ptr', 'to_str', 'from_str', 'to_netstr', 'from_netstr', 'realloc',
        '__index', '__newindex', '__tostring', '__gc' }
    local a = memarray('int', 2)
    local mt = getmetatable(a)

    it('raises the type error when a method gets no array', function()
        local impostor = setmetatable({}, mt)
        local not_arrays = { nil, true, 1, 'x', {}, print, io.stdout, a:ptr(), impostor, coroutine.create(function() end) }
        for _, name in ipairs(methods) do
            for i = 1, 10 do
                expect_error('memarray* expected', mt[name], not_arrays[i], 0, 0)
            end
        end
        expect_error('memarray* expected', function() return impostor[0] end)
        expect_error('memarray* expected', function() impostor[0] = 1 end)
    end)

    it('does not take a light userdata for an array, whatever its metatable', function()
        local p = a:ptr()
        debug.setmetatable(p, mt)
        local ok, err = pcall(function() return p[0] end)
        debug.setmetatable(p, nil)
        assert.is_false(ok)
        assert.truthy(err:find('memarray* expected', 1, true))
    end)

    it('rejects bad arguments of every kind with a Lua error', function()
        local bad_values = { true, {}, print, io.stdout, a:ptr(), coroutine.create(function() end) }
        for _, bad in ipairs(bad_values) do
            expect_error('string expected', memarray, bad, 1)
            expect_error('string expected', a.realloc, a, bad, 1)
            expect_error('number expected', memarray, 'int', bad)
            expect_error('number expected', a.realloc, a, 'int', bad)
            expect_error('string expected', a.from_str, a, bad)
            expect_error('string expected', a.from_netstr, a, bad)
            expect_error('number expected', a.ptr, a, bad)
        end
        expect_error('number expected', memarray, 'int', 'many')
        -- __call ignores what stands in place of the module table, even nothing at all.
        assert.equal(0, memarray.__call():length())
        assert.equal(3, memarray.__call(io.stdout, 'int', 3):length())
        expect_error("memarray:realloc(): unknown type '", memarray, nan)
        assert.equal(2, a:length())
    end)
end)
