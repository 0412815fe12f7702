-- The gl module on a real OpenGL context: the module table, every argument conversion at its
-- edges (read back from OpenGL state), pointers, argument errors and drawing.
local gl_window = require 'gl_window'
local gl = require 'gl'
local memarray = require 'memarray'

local nan, inf = 0 / 0, math.huge
local expect_error = require('test_errors').expect_error

-- n values of OpenGL state pname, read with the glGet function of the given element type.
local getters = { GLfloat = gl.glGetFloatv, GLdouble = gl.glGetDoublev, GLint = gl.glGetIntegerv, GLboolean = gl.glGetBooleanv }
local function get(pname, n, type_name)
    type_name = type_name or 'GLdouble'
    local a = memarray(type_name, n)
    getters[type_name](pname, a:ptr())
    local values = {}
    for i = 0, n - 1 do values[i + 1] = a[i] end
    return values
end

local function single(x)
    local a = memarray('float', 1)
    a[0] = x
    return a[0]
end

local function same(expected, actual)
    assert.equal(#expected, #actual)
    for i = 1, #expected do
        local e, a = expected[i], actual[i]
        if e ~= e then
            assert(a ~= a, ('value %d: expected nan, got %s'):format(i, tostring(a)))
        else
            assert(e == a, ('value %d: expected %s, got %s'):format(i, tostring(e), tostring(a)))
        end
    end
end

setup(function()
    gl_window.open(64, 64)
end)

teardown(function()
    gl_window.close()
end)

before_each(function()
    while gl.glGetError() ~= 0 do end
end)

describe('the gl module table', function()
    it('holds 530 constants and 336 functions and sets no global', function()
        local numbers, functions = 0, 0
        for name, value in pairs(gl) do
            if type(value) == 'number' then
                assert(name:match('^GL_'), name)
                numbers = numbers + 1
            else
                assert.equal('function', type(value))
                assert(name:match('^gl%u'), name)
                functions = functions + 1
            end
        end
        assert.equal(530, numbers)
        assert.equal(336, functions)
        assert.is_nil(rawget(_G, 'gl'))
        assert.are_not.equal(gl, package.preload.gl()) -- a new table each time
    end)

    it('has the OpenGL 1.1 values, signed 32-bit', function()
        local expected = {
            GL_TRIANGLES = 4, GL_TEXTURE_2D = 3553, GL_VERSION_1_1 = 1,
            GL_CLIENT_ALL_ATTRIB_BITS = -1, GL_ALL_CLIENT_ATTRIB_BITS = -1, GL_ALL_ATTRIB_BITS = 1048575,
            GL_LOGIC_OP = 3057, GL_INDEX_LOGIC_OP = 3057, GL_TEXTURE_COMPONENTS = 4099, GL_TEXTURE_INTERNAL_FORMAT = 4099,
            GL_FALSE = 0, GL_NONE = 0, GL_NO_ERROR = 0, GL_POINTS = 0, GL_ZERO = 0,
            GL_TRUE = 1, GL_ONE = 1, GL_LINES = 1, GL_CURRENT_BIT = 1, GL_CLIENT_PIXEL_STORE_BIT = 1,
        }
        for name, value in pairs(expected) do
            assert.equal(value, gl[name], name)
        end
    end)
end)

-- The current colour as bytes (component × 255, rounded).
local function color_bytes()
    local c = get(gl.GL_CURRENT_COLOR, 4, 'GLfloat')
    for i = 1, 4 do c[i] = math.floor(c[i] * 255 + 0.5) end
    return c
end

-- The current texture coordinates: OpenGL keeps them as singles, unclamped.
local function texcoords()
    return get(gl.GL_CURRENT_TEXTURE_COORDS, 4)
end

describe('argument conversion', function()
    it('wraps GLubyte and GLushort through their intermediates', function()
        gl.glColor4ub(256, 300, -1, 255.9)
        same({ 0, 44, 255, 255 }, color_bytes())
        gl.glColor4ub(1e6, -32769, nan, -1.5) -- out of range: the 16-bit intermediate is -32768, low byte 0
        same({ 0, 0, 0, 255 }, color_bytes())
        gl.glColor3us(65536, -1, 70000)
        local c = get(gl.GL_CURRENT_COLOR, 3, 'GLfloat')
        same({ single(0), single(1), single(4464 / 65535) }, { c[1], c[2], single(c[3]) })
        for _, case in ipairs({ { 65535, 65535 }, { 65536, 0 }, { -1, 65535 }, { 70000, 4464 }, { 3e9, 0 }, { nan, 0 }, { 2.9, 2 } }) do
            gl.glLineStipple(1, case[1])
            assert.equal(case[2], get(gl.GL_LINE_STIPPLE_PATTERN, 1, 'GLint')[1], tostring(case[1]))
        end
        gl.glIndexub(300)
        assert.equal(44, get(gl.GL_CURRENT_INDEX, 1)[1])
    end)

    it('passes GLbyte as the signed low byte of a 16-bit intermediate', function()
        gl.glColor3b(-56, 127, 0)
        local expected = get(gl.GL_CURRENT_COLOR, 3, 'GLfloat')
        gl.glColor3b(0, 0, 0)
        gl.glColor3b(200, -129, 1e6)
        same(expected, get(gl.GL_CURRENT_COLOR, 3, 'GLfloat'))
        assert.equal(1, expected[2])
        assert(expected[1] < 0)
        gl.glColor4b(127, 127, 127, 127)
        gl.glColor4b(32768, -32769, nan, inf) -- out of range: low byte of -32768 is 0
        gl.glColor4b(0, 0, 0, 0)
        local zero = get(gl.GL_CURRENT_COLOR, 4, 'GLfloat')
        gl.glColor4b(127, 127, 127, 127)
        gl.glColor4b(32768, -32769, nan, 0)
        same(zero, get(gl.GL_CURRENT_COLOR, 4, 'GLfloat'))
    end)

    it('truncates GLshort and GLint, with the most negative value when out of range', function()
        gl.glTexCoord4s(40000, -40000, -2.5, 32767)
        same({ -32768, -32768, -2, 32767 }, texcoords())
        gl.glTexCoord4s(32768, -32768, nan, -32768.9)
        same({ -32768, -32768, -32768, -32768 }, texcoords())
        gl.glTexCoord4i(3e9, nan, -2.7, 2147483647)
        same({ -2147483648, -2147483648, -2, single(2147483647) }, texcoords())
        gl.glTexCoord2i(-2147483648.9, inf)
        same({ -2147483648, -2147483648, 0, 1 }, texcoords())
    end)

    it('passes the low 32 bits of a 64-bit truncation for GLenum, GLuint and GLbitfield', function()
        for _, case in ipairs({ { 4294967297, 1 }, { -1, 4294967295 }, { 3.9, 3 }, { 2 ^ 40 + 5, 5 },
                                { 2 ^ 63, 0 }, { -2 ^ 63, 0 }, { nan, 0 }, { -inf, 0 }, { 2 ^ 53, 0 } }) do
            gl.glListBase(case[1])
            local base = get(gl.GL_LIST_BASE, 1, 'GLint')[1]
            assert.equal(case[2], base % 2 ^ 32, tostring(case[1]))
        end
        gl.glEnable(-1) -- 4294967295 is no capability
        assert.equal(gl.GL_INVALID_ENUM, gl.glGetError())
        gl.glPushClientAttrib(gl.GL_CLIENT_ALL_ATTRIB_BITS) -- -1 is all 32 bits again
        assert.equal(1, get(gl.GL_CLIENT_ATTRIB_STACK_DEPTH, 1, 'GLint')[1])
        gl.glPopClientAttrib()
        assert.equal(0, gl.glGetError())
    end)

    it('rounds GLfloat to the nearest single and passes GLdouble unchanged', function()
        gl.glTexCoord4f(0.1, 1e300, -1e300, nan)
        same({ single(0.1), inf, -inf, nan }, texcoords())
        assert(single(0.1) ~= 0.1)
        gl.glTexCoord4d(0.1, 1 / 3, -2.5, 1)
        same({ single(0.1), single(1 / 3), -2.5, 1 }, texcoords())
        gl.glDepthRange(0.1, 1 / 3)
        local range = get(gl.GL_DEPTH_RANGE, 2)
        assert(math.abs(range[1] - 0.1) < 1e-7 and math.abs(range[2] - 1 / 3) < 1e-7)
        gl.glDepthRange(0, 1)
    end)

    it('reads GLboolean as the Lua truth value, never failing', function()
        local function depth_writes() return get(gl.GL_DEPTH_WRITEMASK, 1, 'GLboolean')[1] end
        for _, case in ipairs({ { 0, 1 }, { gl.GL_FALSE, 1 }, { '', 1 }, { {}, 1 }, { true, 1 }, { false, 0 }, { nil, 0 } }) do
            gl.glDepthMask(not case[2]) -- the opposite first
            gl.glDepthMask(case[1])
            assert.equal(case[2], depth_writes(), tostring(case[1]))
        end
        gl.glDepthMask(true)
        gl.glDepthMask()
        assert.equal(0, depth_writes())
        gl.glColorMask(0, false, nil, print)
        same({ 1, 0, 0, 1 }, get(gl.GL_COLOR_WRITEMASK, 4, 'GLboolean'))
        gl.glColorMask(true, true, true, true)
        gl.glEdgeFlag(false)
        assert.equal(0, get(gl.GL_EDGE_FLAG, 1, 'GLboolean')[1])
        gl.glEdgeFlag(0)
        assert.equal(1, get(gl.GL_EDGE_FLAG, 1, 'GLboolean')[1])
        -- a boolean result goes back in unchanged
        gl.glEnable(gl.GL_DEPTH_TEST)
        gl.glDepthMask(gl.glIsEnabled(gl.GL_DEPTH_TEST))
        assert.equal(1, depth_writes())
        gl.glDisable(gl.GL_DEPTH_TEST)
        gl.glDepthMask(gl.glIsEnabled(gl.GL_DEPTH_TEST))
        assert.equal(0, depth_writes())
        gl.glDepthMask(true)
    end)

    it('accepts numeric strings as numbers', function()
        gl.glTexCoord3f('1', ' 2.5 ', '0x10')
        same({ 1, 2.5, 16, 1 }, texcoords())
    end)
end)

describe('argument errors', function()
    it('name the highest bad argument, and nothing reaches OpenGL', function()
        gl.glTexCoord4f(1, 2, 3, 4)
        local cases = {
            { { '#2', 'number expected, got nil' }, function() gl.glTexCoord2f('x', nil) end },
            { { '#3', 'number expected, got no value' }, gl.glTexCoord3f, 5, 6 },
            { { '#4', 'number expected, got table' }, gl.glTexCoord4f, 5, 6, 7, {} },
            { { '#1', 'number expected, got boolean' }, gl.glTexCoord4f, true, 6, 7, 8 },
            { { '#9', 'expected lightuserdata or string' }, gl.glTexImage2D, 'x', 0, 0, 0, 0, 0, 0, 0, nil },
            { { '#8', 'number expected, got string' }, gl.glTexImage2D, 'x', 0, 0, 0, 0, 0, 0, 'y', '' },
        }
        for _, case in ipairs(cases) do
            expect_error(case[1], unpack(case, 2, table.maxn(case)))
        end
        same({ 1, 2, 3, 4 }, texcoords())
        assert.equal(0, gl.glGetError())
    end)

    it('refuse anything but a light userdata, string or number as a pointer', function()
        local array = memarray('float', 3)
        for _, bad in ipairs({ { false, 'boolean' }, { {}, 'table' }, { print, 'function' }, { array, 'userdata' },
                               { coroutine.create(function() end), 'thread' } }) do
            expect_error({ '#1', 'expected lightuserdata or string (such as :ptr() of a memory array), got ' .. bad[2] },
                gl.glVertex3fv, bad[1])
        end
        expect_error({ '#1', 'expected lightuserdata or string' }, gl.glVertex3fv)
        expect_error({ '#1', 'expected lightuserdata or string' }, gl.glVertex3fv, nil)
    end)

    it('refuse a string or number where OpenGL writes, and keep the other messages', function()
        local block = memarray('double', 64) -- held, so that p stays a live address
        local p = block:ptr()
        local written = {
            -- function, arguments with the written pointer as '*'
            { gl.glGetFloatv, gl.GL_CURRENT_COLOR, '*' },
            { gl.glGetBooleanv, gl.GL_DEPTH_WRITEMASK, '*' },
            { gl.glGetPointerv, gl.GL_VERTEX_ARRAY_POINTER, '*' },
            { gl.glGenTextures, 1, '*' },
            { gl.glReadPixels, 0, 0, 1, 1, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, '*' },
            { gl.glAreTexturesResident, 1, p, '*' },
            { gl.glGetTexImage, gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, '*' },
            { gl.glFeedbackBuffer, 4, gl.GL_2D, '*' },
            { gl.glSelectBuffer, 4, '*' },
            { gl.glGetPolygonStipple, '*' },
        }
        for _, case in ipairs(written) do
            local at
            for i = 2, #case do
                if case[i] == '*' then at = i - 1 end
            end
            local function call(value)
                local args = { unpack(case, 2) }
                args[at] = value
                return case[1](unpack(args, 1, #case - 1))
            end
            local text = 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'
            local wanted = 'expected lightuserdata (a writable address: pass :ptr() of a memory array), got '
            for _, bad in ipairs({ { text, 'string' }, { 12, 'number' }, { {}, 'table' }, { memarray('float', 4), 'userdata' } }) do
                expect_error({ '#' .. at, wanted .. bad[2] }, call, bad[1])
            end
            assert.equal(('x'):rep(#text), text)
        end
        assert.equal(0, gl.glGetError())
    end)
end)

describe('pointers', function()
    it('pass a string\'s own bytes, and a number\'s string form', function()
        local pattern = ('\170\85\1\128'):rep(32)
        gl.glPolygonStipple(pattern)
        local back = memarray('GLubyte', 128)
        gl.glGetPolygonStipple(back:ptr())
        assert.equal(pattern, back:to_str())
        gl.glTexCoord1sv(12) -- the characters "1" and "2"
        assert.equal(0x3231, texcoords()[1])
    end)

    it('pass a light userdata\'s address unchanged', function()
        local a = memarray('GLuint', 2)
        gl.glGenTextures(2, a:ptr())
        assert(a[0] ~= 0 and a[1] ~= 0 and a[0] ~= a[1])
        gl.glVertexPointer(2, gl.GL_FLOAT, 0, a:ptr(1))
        local back = memarray('GLubyte', 8)
        gl.glGetPointerv(gl.GL_VERTEX_ARRAY_POINTER, back:ptr())
        local address = 0
        for i = 7, 0, -1 do address = address * 256 + back[i] end
        assert.equal(tonumber(tostring(a:ptr(1)):match('^userdata: 0?x?(%x+)$'), 16), address)
        gl.glDeleteTextures(2, a:ptr())
        assert.is_false(gl.glIsTexture(a[0]))
    end)

    it('refuse a string too short for the list names glCallLists reads', function()
        -- List 1 counts its calls in the modelview matrix's x translation.
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glNewList(1, gl.GL_COMPILE)
        gl.glTranslatef(1, 0, 0)
        gl.glEndList()
        local cases = { -- count, type, names; the calls made, or the refusal
            { 0x7fffffff, gl.GL_UNSIGNED_BYTE, '\1', 'a string of 1 bytes, 2147483647 names of 1 bytes needed' },
            { 3, gl.GL_2_BYTES, '\0\1\0\1\0', 'a string of 5 bytes, 3 names of 2 bytes needed' },
            { 1, gl.GL_3_BYTES, '\0\1', 'a string of 2 bytes, 1 names of 3 bytes needed' },
            { 2, gl.GL_FLOAT, '\0\0\128\63', 'a string of 4 bytes, 2 names of 4 bytes needed' },
            { 1, gl.GL_UNSIGNED_SHORT, 1, 'a string of 1 bytes, 1 names of 2 bytes needed' },
            { 3, gl.GL_2_BYTES, '\0\1\0\1\0\1', 3 },
            { 1, gl.GL_4_BYTES, '\0\0\0\1', 1 },
            { 2, gl.GL_FLOAT, '\0\0\128\63\0\0\128\63', 2 },
            { 0, gl.GL_INT, '', 0 },
            { -1, gl.GL_INT, '', 0 }, -- OpenGL refuses the count
            { 1000, 0x1234, '', 0 }, -- and the type: nothing is read
        }
        for n, case in ipairs(cases) do
            gl.glLoadIdentity()
            if type(case[4]) == 'string' then
                expect_error({ '#3', case[4] }, gl.glCallLists, case[1], case[2], case[3])
            else
                gl.glCallLists(case[1], case[2], case[3])
            end
            local matrix = memarray('float', 16)
            gl.glGetFloatv(gl.GL_MODELVIEW_MATRIX, matrix:ptr())
            assert.equal(type(case[4]) == 'string' and 0 or case[4], matrix[12], 'case ' .. n)
        end
        gl.glDeleteLists(1, 1)
        while gl.glGetError() ~= 0 do end
    end)

    it('refuse a string too short for the image OpenGL reads, by the unpack settings', function()
        local texture = memarray('GLuint', 1)
        gl.glGenTextures(1, texture:ptr())
        gl.glBindTexture(gl.GL_TEXTURE_2D, texture[0])
        local function tex2d(w, h, format, pixels)
            gl.glTexImage2D(gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, w, h, 0, format, gl.GL_UNSIGNED_BYTE, pixels)
        end
        local cases = { -- unpack settings, call, the bytes it needs (refused one byte short)
            { {}, function(p) gl.glDrawPixels(64, 64, gl.GL_RGBA, gl.GL_FLOAT, p) end, 65536, 5 },
            { {}, function(p) tex2d(1, 1, gl.GL_RGBA, p) end, 4, 9 },
            { {}, function(p) tex2d(3, 2, gl.GL_RGB, p) end, 21, 9 }, -- rows start on 4 bytes
            { { [gl.GL_UNPACK_ALIGNMENT] = 1 }, function(p) tex2d(3, 2, gl.GL_RGB, p) end, 18, 9 },
            { { [gl.GL_UNPACK_ROW_LENGTH] = 100000, [gl.GL_UNPACK_SKIP_ROWS] = 10000 },
              function(p) tex2d(1, 1, gl.GL_RGBA, p) end, 4000000004, 9 },
            { { [gl.GL_UNPACK_SKIP_PIXELS] = 2 }, function(p) gl.glDrawPixels(1, 1, gl.GL_LUMINANCE, gl.GL_UNSIGNED_BYTE, p) end, 3, 5 },
            { {}, function(p) gl.glTexSubImage2D(gl.GL_TEXTURE_2D, 0, 0, 0, 2, 2, gl.GL_RGBA, 0x8033 --[[ GL_UNSIGNED_SHORT_4_4_4_4 ]], p) end, 8, 9 },
            { {}, function(p) gl.glPolygonStipple(p) end, 128, 1 },
            { {}, function(p) gl.glBitmap(9, 2, 0, 0, 0, 0, p) end, 6, 7 }, -- 2 bytes a row, rows on 4
        }
        for n, case in ipairs(cases) do
            for name, value in pairs(case[1]) do gl.glPixelStorei(name, value) end
            if case[3] < 1e6 then
                case[2](('\0'):rep(case[3]))
                assert.equal(0, gl.glGetError(), 'case ' .. n)
            end
            local short = ('\0'):rep(math.min(case[3] - 1, 100))
            expect_error({ '#' .. case[4], ('a string of %d bytes, %.0f needed'):format(#short, case[3]) }, case[2], short)
            for name in pairs(case[1]) do gl.glPixelStorei(name, name == gl.GL_UNPACK_ALIGNMENT and 4 or 0) end
        end
        gl.glDeleteTextures(1, texture:ptr())
    end)

    it('refuse a string too short for a map\'s control points, and short strides in a display list', function()
        -- 7 u-steps of 100000 floats and 8 points of 4: 2800128 bytes
        expect_error({ '#10', 'a string of 1 bytes, 2800128 needed for the control points' },
                     gl.glMap2f, gl.GL_MAP2_VERTEX_4, 0, 1, 100000, 8, 0, 1, 4, 8, 'x')
        expect_error({ '#6', 'a string of 23 bytes, 24 needed' }, gl.glMap1d, gl.GL_MAP1_VERTEX_3, 0, 1, 3, 1, ('\0'):rep(23))
        gl.glMap1d(gl.GL_MAP1_VERTEX_3, 0, 1, 3, 1, ('\0'):rep(24))
        assert.equal(0, gl.glGetError())
        -- OpenGL refuses a stride shorter than a point, but its list compiler reads the points first
        local points = memarray('float', 100)
        gl.glNewList(1, gl.GL_COMPILE)
        for _, stride in ipairs { -100000, 0, 2 } do
            expect_error('glMap1f: a stride of ' .. stride .. ' values, shorter than a control point\'s 3, while a display list is compiled',
                         gl.glMap1f, gl.GL_MAP1_VERTEX_3, 0, 1, stride, 30, points:ptr())
        end
        expect_error('glMap2f: a stride of -5000000 values', gl.glMap2f, gl.GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, -5000000, 30, points:ptr())
        expect_error('glMap1f: an order of 100000 while a display list is compiled; at most 30',
                     gl.glMap1f, gl.GL_MAP1_VERTEX_3, 0, 1, 3, 100000, points:ptr())
        expect_error('glMap2d: an order of 31 while', gl.glMap2d, gl.GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 31, points:ptr())
        -- the compiler counts a point by the target, whichever function names it
        expect_error('glMap2f: an order of 1000 while', gl.glMap2f, gl.GL_MAP1_VERTEX_3, 0, 1, 3, 1000, 0, 1, 3000, 1000, points:ptr())
        expect_error('glMap1f: a stride of 2 values, shorter than a control point\'s 4', gl.glMap1f, gl.GL_MAP2_VERTEX_4, 0, 1, 2, 30, points:ptr())
        gl.glEndList()
        gl.glMap1f(gl.GL_MAP1_VERTEX_3, 0, 1, 0, 30, points:ptr()) -- outside a list OpenGL refuses it
        assert.equal(gl.GL_INVALID_VALUE, gl.glGetError())
        gl.glDeleteLists(1, 1)
    end)

    it('refuse a pixel map or texture image larger than OpenGL takes while a display list is compiled', function()
        local values = memarray('GLuint', 100)
        local most = memarray('GLint', 1)
        gl.glGetIntegerv(gl.GL_MAX_TEXTURE_SIZE, most:ptr())
        local big = most[0] + 3
        gl.glNewList(1, gl.GL_COMPILE)
        for _, f in ipairs { 'glPixelMapusv', 'glPixelMapuiv', 'glPixelMapfv' } do
            expect_error(f .. ': a map of 65537 values while a display list is compiled; at most 256',
                         gl[f], gl.GL_PIXEL_MAP_I_TO_I, 65537, values:ptr())
        end
        for _, call in ipairs {
            { 'glTexImage1D', gl.GL_TEXTURE_1D, 0, gl.GL_RGBA, 0x7fffffff, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, values:ptr() },
            { 'glTexImage2D', gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, 1, big, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, values:ptr() },
            { 'glTexSubImage1D', gl.GL_TEXTURE_1D, 0, 0, big, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, values:ptr() },
            { 'glTexSubImage2D', gl.GL_TEXTURE_2D, 0, 0, 0, big, 1, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, values:ptr() },
        } do
            expect_error(call[1] .. ': an image of', gl[call[1]], unpack(call, 2))
        end
        gl.glPixelMapuiv(gl.GL_PIXEL_MAP_I_TO_I, 16, values:ptr())
        gl.glEndList()
        assert.equal(0, gl.glGetError())
        gl.glPixelMapusv(gl.GL_PIXEL_MAP_I_TO_I, 65537, values:ptr()) -- outside a list OpenGL refuses it
        assert.equal(gl.GL_INVALID_VALUE, gl.glGetError())
        expect_error({ '#3', 'a string of 7 bytes, 2 values of 4 bytes needed' }, gl.glPixelMapfv, gl.GL_PIXEL_MAP_I_TO_I, 2, ('\0'):rep(7))
        gl.glDeleteLists(1, 1)
    end)

    it('refuse a string too short for the indices glDrawElements reads', function()
        -- No array is enabled: OpenGL still reads the indices, and draws nothing.
        expect_error({ '#4', 'a string of 1 bytes, 100000000 indices of 4 bytes needed' },
                     gl.glDrawElements, gl.GL_POINTS, 100000000, gl.GL_UNSIGNED_INT, 'x')
        expect_error({ '#4', 'a string of 3 bytes, 2 indices of 2 bytes needed' },
                     gl.glDrawElements, gl.GL_POINTS, 2, gl.GL_UNSIGNED_SHORT, '\0\0\0')
        gl.glDrawElements(gl.GL_POINTS, 3, gl.GL_UNSIGNED_BYTE, '\0\1\2')
        assert.equal(0, gl.glGetError())
        gl.glDrawElements(gl.GL_POINTS, 1000, 0x1234, '') -- OpenGL refuses the type, reading nothing
        assert.equal(gl.GL_INVALID_ENUM, gl.glGetError())
    end)
end)

describe('results', function()
    it('come back by kind', function()
        assert.equal(0, gl.glGetError())
        gl.glEnable(12345)
        assert.equal(1280, gl.glGetError())
        assert.equal(0, gl.glGetError())
        assert.is_false(gl.glIsEnabled(gl.GL_BLEND))
        gl.glEnable(gl.GL_BLEND)
        assert.is_true(gl.glIsEnabled(gl.GL_BLEND))
        gl.glDisable(gl.GL_BLEND)
        assert.equal('string', type(gl.glGetString(gl.GL_VERSION)))
        assert.is_nil(gl.glGetString(12345))
        assert.equal(0, gl.glGenLists(0))
        local list = gl.glGenLists(1)
        assert(list > 0)
        assert.is_true(gl.glIsList(list))
        gl.glDeleteLists(list, 1)
        assert.equal(0, gl.glRenderMode(gl.GL_RENDER))
        -- glAreTexturesResident: a boolean; the per-texture flags go to its third argument
        local textures, flags = memarray('GLuint', 1), memarray('GLubyte', 1)
        gl.glGenTextures(1, textures:ptr())
        gl.glBindTexture(gl.GL_TEXTURE_2D, textures[0])
        assert.is_boolean(gl.glAreTexturesResident(1, textures:ptr(), flags:ptr()))
        while gl.glGetError() ~= 0 do end -- glGetString(12345) above: GL_INVALID_ENUM
        textures[0] = 0 -- no texture: GL_INVALID_VALUE and false
        assert.is_false(gl.glAreTexturesResident(1, textures:ptr(), flags:ptr()))
        assert.equal(gl.GL_INVALID_VALUE, gl.glGetError())
        gl.glBindTexture(gl.GL_TEXTURE_2D, 0)
        assert.equal(0, select('#', gl.glFlush(1, 2, 3)))
    end)
end)

describe('drawing', function()
    local size = 64

    before_each(function()
        gl.glViewport(0, 0, size, size)
        gl.glMatrixMode(gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(0, size, 0, size, -1, 1)
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        gl.glClearColor(0, 0, 1, 1)
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        gl.glReadBuffer(gl.GL_BACK)
        gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 1)
    end)

    local pixel = gl_window.pixel

    it('draws vertex arrays from memory arrays', function()
        local vertices = memarray('float', 8)
        for i, v in ipairs({ 0, 0, 32, 0, 32, 64, 0, 64 }) do vertices[i - 1] = v end
        local colors = memarray('GLubyte', 16)
        for i = 0, 15 do colors[i] = (i % 4 == 0 or i % 4 == 3) and 255 or 0 end
        gl.glEnableClientState(gl.GL_VERTEX_ARRAY)
        gl.glEnableClientState(gl.GL_COLOR_ARRAY)
        gl.glVertexPointer(2, gl.GL_FLOAT, 0, vertices:ptr())
        gl.glColorPointer(4, gl.GL_UNSIGNED_BYTE, 0, colors:ptr())
        gl.glDrawArrays(gl.GL_QUADS, 0, 4)
        -- a green triangle from indices, over the right half
        for i = 0, 15 do colors[i] = (i % 4 == 1 or i % 4 == 3) and 255 or 0 end
        for i, v in ipairs({ 32, 0, 64, 0, 64, 64, 32, 64 }) do vertices[i - 1] = v end
        local indices = memarray('GLushort', 3)
        indices[0], indices[1], indices[2] = 0, 1, 2
        gl.glDrawElements(gl.GL_TRIANGLES, 3, gl.GL_UNSIGNED_SHORT, indices:ptr())
        gl.glDisableClientState(gl.GL_VERTEX_ARRAY)
        gl.glDisableClientState(gl.GL_COLOR_ARRAY)
        gl.glFinish()
        same({ 255, 0, 0, 255 }, pixel(10, 10))
        same({ 0, 255, 0, 255 }, pixel(60, 2))  -- below the diagonal
        same({ 0, 0, 255, 255 }, pixel(34, 60)) -- above it
        assert.equal(0, gl.glGetError())
    end)

    it('refuses to draw while an enabled client array has no pointer, naming it', function()
        local vertices = memarray('float', 8)
        local interleaved = memarray('float', 40) -- four vertices of GL_C4F_N3F_V3F
        local indices = memarray('GLushort', 4)
        for i = 0, 7 do vertices[i] = i end
        for i = 0, 39 do interleaved[i] = 0.5 end
        for i = 0, 3 do indices[i] = i end
        local draws = {
            function() gl.glDrawArrays(gl.GL_QUADS, 0, 4) end,
            function() gl.glDrawElements(gl.GL_QUADS, 4, gl.GL_UNSIGNED_SHORT, indices:ptr()) end,
            function() gl.glBegin(gl.GL_POINTS); gl.glArrayElement(2); gl.glEnd() end,
        }
        -- OpenGL keeps a pointer once set (there is no way to pass null from Lua): each case
        -- starts in a new context, whose arrays are disabled and have no pointer.
        local function reset()
            gl_window.close()
            gl_window.open(size, size)
            gl.glVertexPointer(2, gl.GL_FLOAT, 0, vertices:ptr())
        end
        local cases = {
            -- what the script does, then the array refused (nil: the draw goes ahead)
            { function() gl.glEnableClientState(gl.GL_VERTEX_ARRAY); gl.glEnableClientState(gl.GL_COLOR_ARRAY) end,
              'GL_COLOR_ARRAY', 'glColorPointer' },
            { function() gl.glEnableClientState(gl.GL_NORMAL_ARRAY) end, 'GL_NORMAL_ARRAY', 'glNormalPointer' },
            { function() gl.glEnableClientState(gl.GL_TEXTURE_COORD_ARRAY) end, 'GL_TEXTURE_COORD_ARRAY' },
            { function() gl.glEnableClientState(gl.GL_INDEX_ARRAY) end, 'GL_INDEX_ARRAY' },
            { function() gl.glEnableClientState(gl.GL_EDGE_FLAG_ARRAY) end, 'GL_EDGE_FLAG_ARRAY' },
            { function() gl.glEnableClientState(0x8457) end, 'GL_FOG_COORD_ARRAY' },
            { function() gl.glEnable(gl.GL_EDGE_FLAG_ARRAY) end, 'GL_EDGE_FLAG_ARRAY' }, -- Mesa takes it there too
            -- OpenGL refuses a size of 7, so the colour array still has no pointer
            { function()
                gl.glEnableClientState(gl.GL_COLOR_ARRAY)
                gl.glColorPointer(7, gl.GL_FLOAT, 0, vertices:ptr())
                assert.equal(gl.GL_INVALID_VALUE, gl.glGetError())
            end, 'GL_COLOR_ARRAY' },
            { function() gl.glEnableClientState(gl.GL_VERTEX_ARRAY) end, nil },
            { function()
                gl.glEnableClientState(gl.GL_COLOR_ARRAY)
                gl.glColorPointer(4, gl.GL_FLOAT, 0, interleaved:ptr())
            end, nil },
            { function() gl.glInterleavedArrays(gl.GL_C4F_N3F_V3F, 0, interleaved:ptr()) end, nil },
            { function()
                gl.glPushClientAttrib(gl.GL_CLIENT_VERTEX_ARRAY_BIT)
                gl.glEnableClientState(gl.GL_NORMAL_ARRAY)
                gl.glPopClientAttrib()
            end, nil },
            { function()
                gl.glEnableClientState(gl.GL_NORMAL_ARRAY)
                gl.glDisableClientState(gl.GL_NORMAL_ARRAY)
                gl.glEnable(gl.GL_INDEX_ARRAY)
                gl.glDisable(gl.GL_INDEX_ARRAY)
            end, nil },
        }
        for n, case in ipairs(cases) do
            reset()
            case[1]()
            for d, draw in ipairs(draws) do
                if case[2] then
                    local ok, err = pcall(draw)
                    assert(not ok, n .. '/' .. d .. ' drew')
                    expect_error({ case[2] .. ' is enabled but has no pointer', case[3] }, error, err)
                else
                    draw()
                end
                assert.equal(0, gl.glGetError(), n .. '/' .. d)
            end
        end

        -- a new context starts with every array disabled
        reset()
        gl.glEnableClientState(gl.GL_COLOR_ARRAY)
        reset()
        draws[1]()
        assert.equal(0, gl.glGetError())
    end)

    it('follows the arrays where OpenGL hides them: display lists, glBegin ... glEnd', function()
        local colors = memarray('GLubyte', 16)
        local interleaved = memarray('float', 8)
        local refused = 'GL_COLOR_ARRAY is enabled but has no pointer'
        local in_list = 'while a display list is compiled: a list cannot hold the client arrays'
        -- Each case starts in a new context and leaves GL_COLOR_ARRAY enabled without a pointer
        -- (checked after it), or disabled where the second element says so.
        local cases = {
            -- OpenGL refuses these calls between glBegin and glEnd, and answers no query there
            { function()
                gl.glEnableClientState(gl.GL_COLOR_ARRAY)
                gl.glBegin(gl.GL_POINTS)
                gl.glDisableClientState(gl.GL_COLOR_ARRAY)
                expect_error(refused, gl.glArrayElement, 100278)
                gl.glEnd()
            end },
            { function()
                gl.glEnable(gl.GL_COLOR_ARRAY)
                gl.glBegin(gl.GL_POINTS)
                gl.glDisable(gl.GL_COLOR_ARRAY)
                expect_error(refused, gl.glArrayElement, 100278)
                gl.glEnd()
            end },
            { function()
                gl.glPushClientAttrib(gl.GL_CLIENT_VERTEX_ARRAY_BIT)
                gl.glEnableClientState(gl.GL_COLOR_ARRAY)
                gl.glBegin(gl.GL_POINTS)
                gl.glPopClientAttrib()
                expect_error(refused, gl.glArrayElement, 100278)
                gl.glEnd()
            end },
            { function()
                gl.glEnableClientState(gl.GL_COLOR_ARRAY)
                gl.glBegin(gl.GL_POINTS)
                gl.glInterleavedArrays(gl.GL_V2F, 0, interleaved:ptr())
                gl.glColorPointer(4, gl.GL_UNSIGNED_BYTE, 0, colors:ptr())
                expect_error(refused, gl.glArrayElement, 0)
                gl.glEnd()
            end },
            -- a list would enable or disable the array each time it is called, unseen
            { function()
                local list = gl.glGenLists(2)
                gl.glNewList(list, gl.GL_COMPILE)
                expect_error('glEnable: GL_COLOR_ARRAY ' .. in_list, gl.glEnable, gl.GL_COLOR_ARRAY)
                gl.glEnable(gl.GL_BLEND) -- other capabilities are stored as before
                gl.glEndList()
                gl.glNewList(list + 1, gl.GL_COMPILE)
                gl.glCallList(list)
                gl.glEndList()
                gl.glCallList(list + 1)
                assert.is_true(gl.glIsEnabled(gl.GL_BLEND))
                gl.glBegin(gl.GL_POINTS)
                gl.glArrayElement(100278)
                gl.glEnd()
            end, 'disabled' },
            { function()
                gl.glEnableClientState(gl.GL_COLOR_ARRAY)
                gl.glNewList(gl.glGenLists(1), gl.GL_COMPILE_AND_EXECUTE)
                expect_error('glDisable: GL_COLOR_ARRAY ' .. in_list, gl.glDisable, gl.GL_COLOR_ARRAY)
                expect_error('glEnable: GL_EDGE_FLAG_ARRAY ' .. in_list, gl.glEnable, gl.GL_EDGE_FLAG_ARRAY)
                gl.glEndList()
                expect_error(refused, gl.glDrawArrays, gl.GL_POINTS, 0, 1)
            end },
        }
        for n, case in ipairs(cases) do
            gl_window.close()
            gl_window.open(size, size)
            case[1]()
            while gl.glGetError() ~= 0 do end
            assert(gl.glIsEnabled(gl.GL_COLOR_ARRAY) == (case[2] ~= "disabled"), "case " .. n)
            assert.is_false(gl.glIsEnabled(gl.GL_EDGE_FLAG_ARRAY), n)
        end
    end)

    it('keeps calls of lists and drawing apart in a display list, which the compiler needs', function()
        -- List 7 never exists: Mesa's compiler crashes on every refused case once a list calls
        -- it. Each case, in a new context, compiles list 5 with its calls (under the mode given,
        -- GL_COMPILE if none); the last call of a refused case must fail with the message, and
        -- the list then closes without harm.
        local glu = require 'glu'
        local indices = memarray('GLushort', 4)
        local knots = memarray('float', 8)
        for i = 0, 3 do knots[i], knots[i + 4] = 0, 1 end
        local points = memarray('float', 48)
        for i = 0, 47 do points[i] = i % 5 / 5 end
        local env = { gl = gl, glu = glu, indices = indices, knots = knots, points = points }
        local missing = 'gl.glCallList(7) '
        local surface = 'n = glu.gluNewNurbsRenderer() glu.gluBeginSurface(n) glu.gluNurbsSurface(n, 8, knots:ptr(), '
            .. '8, knots:ptr(), 3, 12, points:ptr(), 4, 4, gl.GL_MAP2_VERTEX_3) glu.gluEndSurface(n) '
        local quadric = 'q = glu.gluNewQuadric() glu.gluQuadricNormals(q, glu.GLU_FLAT) '
        local sphere = quadric .. 'glu.gluSphere(q, 0.5, 5, 4) '
        local calls_lists = 'in a display list that calls lists'
        local draws = 'in a display list that draws'
        local cases = {
            { missing .. 'gl.glBegin(gl.GL_QUAD_STRIP)', 'glBegin: ' .. calls_lists },
            { missing .. 'gl.glDrawArrays(gl.GL_POINTS, 0, 0)', 'glDrawArrays: ' .. calls_lists },
            { missing .. 'gl.glDrawElements(gl.GL_POINTS, 4, gl.GL_UNSIGNED_SHORT, indices:ptr())', 'glDrawElements: ' .. calls_lists },
            { missing .. 'gl.glEvalMesh1(gl.GL_LINE, 0, 3)', 'glEvalMesh1: ' .. calls_lists, gl.GL_COMPILE_AND_EXECUTE },
            { missing .. surface, 'gluEndSurface: ' .. calls_lists },
            { 'gl.glBegin(gl.GL_POINTS) gl.glVertex2f(1, 1) gl.glColor3f(1, 0, 0) gl.glVertex2f(1, 1) gl.glEnd() ' .. missing,
              'glCallList: ' .. draws },
            { 'gl.glDrawArrays(gl.GL_POINTS, 0, 0) gl.glCallLists(1, gl.GL_UNSIGNED_BYTE, "\\7")', 'glCallLists: ' .. draws },
            { 'gl.glEvalMesh2(gl.GL_FILL, 0, 3, 0, 3) ' .. missing, 'glCallList: ' .. draws, gl.GL_COMPILE_AND_EXECUTE },
            { surface .. missing, 'glCallList: ' .. draws },
            -- a sphere with flat normals gives its vertices a normal after the first
            { missing .. sphere, 'gluSphere: ' .. calls_lists },
            { missing .. quadric .. 'glu.gluCylinder(q, 0.5, 0.2, 1, 5, 3)', 'gluCylinder: ' .. calls_lists },
            { missing .. quadric .. 'glu.gluDisk(q, 0.1, 0.5, 5, 3)', 'gluDisk: ' .. calls_lists },
            { missing .. quadric .. 'glu.gluPartialDisk(q, 0.1, 0.5, 5, 3, 10, 200)', 'gluPartialDisk: ' .. calls_lists },
            { sphere .. missing, 'glCallList: ' .. draws },
            { 'gl.glBegin(gl.GL_TRIANGLES) gl.glVertex2f(0, 0) ' .. quadric .. 'glu.gluQuadricTexture(q, true) '
                .. 'glu.gluDisk(q, 0, 1, 6, 2)', 'gluDisk: between glBegin and glEnd while a display list is compiled' },
            { 'gl.glBegin(gl.GL_QUAD_STRIP) ' .. missing, 'glCallList: between glBegin and glEnd while a display list is compiled' },
            { 'gl.glBegin(gl.GL_POINTS) gl.glEnd() gl.glBegin(gl.GL_LINES)', 'glEndList: the list\'s last glBegin has no glEnd' },
            -- what the compiler takes
            { missing .. 'gl.glCallLists(1, gl.GL_UNSIGNED_BYTE, "\\7")' },
            { 'gl.glBegin(gl.GL_POINTS) gl.glVertex2f(1, 1) gl.glColor3f(1, 0, 0) gl.glVertex2f(1, 1) gl.glEvalCoord1f(0.5) gl.glEnd() '
                .. 'gl.glRectf(0, 0, 1, 1)' },
            { 'gl.glEvalMesh1(gl.GL_LINE, 0, 3) ' .. missing }, -- stored as a mesh under GL_COMPILE
            { 'gl.glBegin(99) ' .. missing }, -- OpenGL refuses the mode: nothing is drawn
        }
        for n, case in ipairs(cases) do
            gl_window.close()
            gl_window.open(size, size)
            local calls = assert(loadstring(case[1]))
            setfenv(calls, env)
            gl.glNewList(5, case[3] or gl.GL_COMPILE)
            if case[2] then
                local ok, err = pcall(function() calls() gl.glEndList() end)
                assert(not ok, 'case ' .. n .. ' compiled')
                expect_error(case[2], error, err)
                gl.glEnd()
                gl.glEndList()
            else
                calls()
                gl.glEndList()
            end
            assert.equal(0, get(gl.GL_LIST_INDEX, 1, 'GLint')[1], n)
            gl.glCallList(5)
            while gl.glGetError() ~= 0 do end
            if env.n then
                glu.gluDeleteNurbsRenderer(env.n)
                env.n = nil
            end
            if env.q then
                glu.gluDeleteQuadric(env.q)
                env.q = nil
            end
        end

        -- Under GL_COMPILE_AND_EXECUTE a called list runs at once, and a mesh it holds, even
        -- through other lists, is stored as evaluations: once a list holds one, no list is called.
        gl.glNewList(9, gl.GL_COMPILE)
        gl.glEvalMesh1(gl.GL_LINE, 0, 3)
        gl.glEndList()
        gl.glNewList(8, gl.GL_COMPILE)
        gl.glCallList(9)
        gl.glCallList(7)
        gl.glEndList()
        gl.glNewList(5, gl.GL_COMPILE_AND_EXECUTE)
        expect_error('glCallList: under GL_COMPILE_AND_EXECUTE once a list holds a mesh', gl.glCallList, 8)
        gl.glEndList()
        -- a list is compiled afresh: what one list holds does not follow the next
        gl.glNewList(5, gl.GL_COMPILE)
        gl.glCallList(8)
        gl.glEndList()
        gl.glNewList(6, gl.GL_COMPILE)
        gl.glBegin(gl.GL_POINTS)
        gl.glVertex2f(1, 1)
        gl.glEnd()
        gl.glEndList()
        gl.glCallList(6)
        assert.equal(0, gl.glGetError())
    end)

    it('lets a display list that draws call lists that exist, however deep', function()
        gl_window.close()
        gl_window.open(size, size)
        local function part() -- a colour after the first vertex: what the compiler trips on
            gl.glBegin(gl.GL_TRIANGLES)
            gl.glVertex2f(0, 0)
            gl.glColor3f(1, 0, 0)
            gl.glVertex2f(1, 0)
            gl.glVertex2f(0, 1)
            gl.glEnd()
        end
        gl.glNewList(10, gl.GL_COMPILE) part() gl.glEndList()
        gl.glNewList(11, gl.GL_COMPILE) gl.glCallList(10) gl.glEndList()
        local empty = gl.glGenLists(1)
        assert.is_true(empty ~= 0 and empty < 20)
        gl.glNewList(20, gl.GL_COMPILE)
        gl.glCallList(10)
        part()
        gl.glCallList(11)
        gl.glCallList(empty)
        part()
        gl.glEndList()
        gl.glCallList(20)
        -- run at once, the calls come first: Mesa answers no glIsList once the list has drawn
        gl.glNewList(21, gl.GL_COMPILE_AND_EXECUTE)
        gl.glCallList(11)
        gl.glCallList(empty)
        part()
        expect_error('glCallList: in a display list that draws', gl.glCallList, 10)
        gl.glEndList()
        gl.glCallList(21)
        assert.equal(0, gl.glGetError())

        -- a list gone, reached directly or through another, or the list being compiled itself
        gl.glDeleteLists(10, 1)
        gl.glNewList(20, gl.GL_COMPILE)
        part()
        for _, name in ipairs { 10, 11, 20 } do
            expect_error('glCallList: in a display list that draws (glBegin, glDrawArrays, glDrawElements, glEvalMesh, '
                .. "GLU's NURBS and quadrics), of a list that does not exist", gl.glCallList, name)
        end
        gl.glEndList()
        gl.glNewList(21, gl.GL_COMPILE)
        gl.glCallList(11)
        expect_error('glBegin: in a display list that calls lists', gl.glBegin, gl.GL_POINTS)
        gl.glEndList()

        -- a list vouched for stays until glEndList
        gl.glNewList(10, gl.GL_COMPILE) part() gl.glEndList()
        gl.glNewList(22, gl.GL_COMPILE)
        gl.glCallList(11)
        expect_error('glDeleteLists: while the display list compiled calls lists', gl.glDeleteLists, 10, 1)
        part()
        gl.glEndList()
        gl.glCallList(22)
        gl.glDeleteLists(10, 1) -- outside a list, as ever
        gl.glCallList(22)
        assert.equal(0, gl.glGetError())
    end)

    it('refuses a bitmap the driver cannot take', function()
        local bits = memarray('GLubyte', 4 * 65536)
        expect_error('glBitmap: a bitmap of 32 x 65536 pixels; at most 65535 on a side',
            gl.glBitmap, 32, 65536, 0, 0, 0, 0, bits:ptr())
        expect_error('at most 65535', gl.glBitmap, 65536, 1, 0, 0, 0, 0, bits:ptr())
        gl.glBitmap(32, 8, 0, 0, 0, 0, bits:ptr())
        assert.equal(0, gl.glGetError())
    end)

    -- A 2x2 RGBA image as an uncompressed 32-bit TGA file, rows from the top, pixels in BGRA order.
    local function tga_bytes(rgba)
        local bgra = rgba:gsub('(.)(.)(.)(.)', '%3%2%1%4')
        return string.char(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28) .. bgra
    end

    local texture_sources = {
        ['a string'] = function(rgba) return rgba end,
        ['stb_image.load pixels'] = function(rgba)
            local file = assert(io.open('texture.tga', 'wb'))
            file:write(tga_bytes(rgba))
            file:close()
            local pixels, width, height = require('stb_image').load('texture.tga', 4)
            os.remove('texture.tga')
            assert.same({ 2, 2 }, { width, height })
            return pixels
        end,
    }

    for source_name, source in pairs(texture_sources) do
        it('uploads a texture from ' .. source_name .. ' and draws it', function()
            local expected = string.char(255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255)
            local texels = source(expected)
            assert.equal(expected, texels)
            local name = memarray('GLuint', 1)
            gl.glGenTextures(1, name:ptr())
            gl.glBindTexture(gl.GL_TEXTURE_2D, name[0])
            gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, gl.GL_NEAREST)
            gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MAG_FILTER, gl.GL_NEAREST)
            gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 1)
            gl.glTexImage2D(gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, 2, 2, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, texels)
            local back = memarray('GLubyte', 16)
            gl.glGetTexImage(gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, back:ptr())
            assert.equal(texels, back:to_str())
            gl.glEnable(gl.GL_TEXTURE_2D)
            gl.glColor4f(1, 1, 1, 1)
            gl.glBegin(gl.GL_QUADS)
            gl.glTexCoord2f(0, 0) gl.glVertex2f(0, 0)
            gl.glTexCoord2f(1, 0) gl.glVertex2f(64, 0)
            gl.glTexCoord2f(1, 1) gl.glVertex2f(64, 64)
            gl.glTexCoord2f(0, 1) gl.glVertex2f(0, 64)
            gl.glEnd()
            gl.glDisable(gl.GL_TEXTURE_2D)
            gl.glFinish()
            same({ 255, 0, 0, 255 }, pixel(10, 10))
            same({ 0, 255, 0, 255 }, pixel(50, 10))
            same({ 0, 0, 255, 255 }, pixel(10, 50))
            same({ 255, 255, 255, 255 }, pixel(50, 50))
            gl.glDeleteTextures(1, name:ptr())
            assert.equal(0, gl.glGetError())
        end)
    end
end)
