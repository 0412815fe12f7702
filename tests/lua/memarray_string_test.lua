-- Memory arrays as byte strings, in host order and in network order.
local memarray = require 'memarray'
local expect_error = require('test_errors').expect_error

local function hex(s)
    return (s:gsub('.', function(c) return ('%02X'):format(c:byte()) end))
end

local function filled(type_name, values)
    local a = memarray(type_name, #values)
    for i, v in ipairs(values) do a[i - 1] = v end
    return a
end

local function elements(a)
    local t = {}
    for i = 0, a:length() - 1 do t[#t + 1] = a[i] end
    return t
end

-- The host order of these tests' expectations.
local little_endian = hex(filled('ushort', { 1 }):to_str()) == '0100'

describe('network order strings', function()
    it('put the most significant byte first', function()
        local cases = {
            { 'uint', { 1 }, '00000001' },
            { 'short', { 258 }, '0102' },
            { 'ushort', { 65535 }, 'FFFF' },
            { 'float', { 1 }, '3F800000' },
            { 'double', { 1 }, '3FF0000000000000' },
            { 'GLint', { -2 }, 'FFFFFFFE' },
            { 'short', { 1, 2, 3 }, '000100020003' },
            { 'GLdouble', { 1, -2 }, '3FF0000000000000C000000000000000' },
            { 'uchar', { 1, 2, 255 }, '0102FF' },
            { 'GLbyte', { -1, 2 }, 'FF02' },
        }
        for _, case in ipairs(cases) do
            local a = filled(case[1], case[2])
            assert.equal(case[3], hex(a:to_netstr()))
            local b = memarray(case[1], #case[2])
            b:from_netstr(a:to_netstr())
            assert.same(case[2], elements(b))
        end
    end)

    it('leave host order alone, and one-byte elements in either order', function()
        assert.is_true(little_endian, 'these expectations are for a little-endian host')
        assert.equal('01000000', hex(filled('uint', { 1 }):to_str()))
        for _, type_name in ipairs({ 'char', 'uchar', 'GLboolean', 'GLbyte', 'GLubyte' }) do
            local a = filled(type_name, { 1, 100, 200 })
            assert.equal(a:to_str(), a:to_netstr())
        end
    end)

    it('round-trip every element type unchanged', function()
        local types = { 'char', 'uchar', 'short', 'ushort', 'int', 'uint', 'long', 'ulong', 'float', 'double',
            'GLboolean', 'GLbyte', 'GLubyte', 'GLshort', 'GLushort', 'GLint', 'GLuint', 'GLsizei', 'GLenum',
            'GLbitfield', 'GLfloat', 'GLdouble' }
        for _, type_name in ipairs(types) do
            local a = filled(type_name, { 0, 1, -1, 127, 3.5, 70000, -123456789 })
            local before = elements(a)
            a:from_netstr(a:to_netstr())
            assert.same(before, elements(a))
            a:from_str(a:to_str())
            assert.same(before, elements(a))
            assert.equal(a:size(), #a:to_netstr())
        end
    end)

    it('cover arrays longer than one string buffer', function()
        local n = 5000
        local a = memarray('int', n)
        for i = 0, n - 1 do a[i] = i * 65537 end
        local s = a:to_netstr()
        assert.equal(4 * n, #s)
        for _, i in ipairs({ 0, 1, 2047, 2048, 2049, n - 1 }) do
            local b1, b2, b3, b4 = s:byte(4 * i + 1, 4 * i + 4)
            assert.equal(i * 65537, ((b1 * 256 + b2) * 256 + b3) * 256 + b4)
        end
        local b = memarray('int', n)
        b:from_netstr(s)
        assert.equal(a:to_str(), b:to_str())
    end)
end)

describe('string conversion', function()
    it('requires a string of exactly the byte size and then leaves the array as it was', function()
        local a = filled('float', { 1, 2, 3 })
        local before = a:to_str()
        for _, length in ipairs({ 0, 11, 13 }) do
            local s = ('x'):rep(length)
            assert.has_error(function() a:from_str(s) end, 'memarray:to_str size mismatch')
            assert.has_error(function() a:from_netstr(s) end, 'memarray:to_netstr size mismatch')
            assert.equal(before, a:to_str())
        end
        a:from_str(('\0'):rep(12))
        assert.same({ 0, 0, 0 }, elements(a))
    end)

    it('gives and takes only the empty string on empty arrays', function()
        for _, a in ipairs({ memarray(), memarray('double'), memarray('int', 0, nil) }) do
            assert.equal('', a:to_str())
            assert.equal('', a:to_netstr())
            a:from_str('')
            a:from_netstr('')
            assert.has_error(function() a:from_str('x') end, 'memarray:to_str size mismatch')
            assert.has_error(function() a:from_netstr('x') end, 'memarray:to_netstr size mismatch')
        end
    end)

    it('takes a number in its string form', function()
        local a = memarray('uchar', 3)
        a:from_str(123)
        assert.same({ 0x31, 0x32, 0x33 }, elements(a))
        a:from_netstr(456)
        assert.same({ 0x34, 0x35, 0x36 }, elements(a))
        assert.equal(0, select('#', a:from_str('abc')))
    end)

    it('writes through views into the memory they view', function()
        local owner = filled('ushort', { 0, 0, 0, 0 })
        local view = memarray('ushort', 2, owner:ptr(1))
        view:from_netstr('\1\2\3\4')
        assert.same({ 0, 0x0102, 0x0304, 0 }, elements(owner))
        view:from_str(filled('ushort', { 7, 8 }):to_str())
        assert.same({ 0, 7, 8, 0 }, elements(owner))
        assert.equal('00070008', hex(view:to_netstr()))
    end)

    it('rejects what is neither a string nor a number, and non-arrays', function()
        local a = memarray('uchar', 1)
        for _, bad in ipairs({ true, {}, print, io.stdout, a:ptr() }) do
            assert.has_error(function() a:from_str(bad) end)
            assert.has_error(function() a:from_netstr(bad) end)
        end
        expect_error('string expected', a.from_str, a)
        for _, name in ipairs({ 'to_str', 'from_str', 'to_netstr', 'from_netstr' }) do
            expect_error('memarray* expected', a[name], io.stdout, 'x')
        end
    end)
end)
