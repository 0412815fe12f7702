-- The glu module on a real OpenGL context: its table, quadrics drawn and read back, projection
-- into memory arrays, a tessellator calling native callbacks, NURBS and image properties, and
-- the handle, callback and output pointer rules.
local gl_window = require 'gl_window'
local testkit = require 'testkit'
local gl = require 'gl'
local glu = require 'glu'
local memarray = require 'memarray'

local size = 64

local expect_error = require('test_errors').expect_error

local function values(array, n)
    local t = {}
    for i = 0, n - 1 do t[i + 1] = array[i] end
    return t
end

local function texcoords()
    local a = memarray('double', 4)
    gl.glGetDoublev(gl.GL_CURRENT_TEXTURE_COORDS, a:ptr())
    return values(a, 4)
end

local pixel = gl_window.pixel

setup(function()
    gl_window.open(size, size)
    gl.glReadBuffer(gl.GL_BACK)
    gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 1)
end)

teardown(function()
    gl_window.close()
end)

describe('the glu module table', function()
    it('holds 154 constants and 51 functions', function()
        local numbers, functions = 0, 0
        for name, value in pairs(glu) do
            if type(value) == 'number' then
                assert(name:match('^GLU_') and value >= 0, name)
                numbers = numbers + 1
            else
                assert(name:match('^glu%u') and type(value) == 'function', name)
                functions = functions + 1
            end
        end
        assert.equal(154, numbers)
        assert.equal(51, functions)
        assert.is_nil(rawget(_G, 'glu'))
    end)

    it('has the GLU values, twins included', function()
        local expected = {
            GLU_FILL = 100012, GLU_TESS_WINDING_ODD = 100130, GLU_VERSION_1_3 = 1, GLU_INVALID_ENUM = 100900,
            GLU_EXT_nurbs_tessellator = 1, GLU_ERROR = 100103, GLU_TESS_ERROR = 100103, GLU_NURBS_ERROR = 100103,
            GLU_TESS_MISSING_BEGIN_POLYGON = 100151, GLU_TESS_NEED_COMBINE_CALLBACK = 100156,
            GLU_NURBS_TEX_COORD_EXT = 100168, GLU_NURBS_TEXTURE_COORD = 100168, GLU_NURBS_TEX_COORD_DATA_EXT = 100174,
        }
        for name, value in pairs(expected) do
            assert.equal(value, glu[name], name)
        end
    end)
end)

describe('quadrics', function()
    before_each(function()
        gl.glViewport(0, 0, size, size)
        gl.glMatrixMode(gl.GL_PROJECTION)
        gl.glLoadIdentity()
        glu.gluPerspective(45, 1, 0.1, 100)
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        glu.gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0)
        gl.glClearColor(0, 0, 0, 1)
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    end)

    it('draw a sphere through a light userdata handle', function()
        local q = glu.gluNewQuadric()
        assert.equal('userdata', type(q))
        gl.glColor3f(1, 1, 1)
        glu.gluSphere(q, 1.0, 24, 16)
        gl.glFinish()
        assert.same({ 255, 255, 255, 255 }, pixel(size / 2, size / 2))
        assert.same({ 0, 0, 0, 255 }, pixel(1, 1))
        assert.equal(0, gl.glGetError())
        glu.gluDeleteQuadric(q)
    end)

    it('read the texture flag as a truth value: 0 and GLU_FALSE switch it on', function()
        local q = glu.gluNewQuadric()
        for _, case in ipairs({ { 0, true }, { glu.GLU_FALSE, true }, { false, false }, { nil, false } }) do
            gl.glTexCoord4f(7, 7, 7, 7)
            glu.gluQuadricTexture(q, case[1])
            glu.gluSphere(q, 1.0, 8, 8)
            local changed = texcoords()[1] ~= 7
            assert.equal(case[2], changed, tostring(case[1]))
        end
        glu.gluDeleteQuadric(q)
    end)

    it('take handles as light userdata only, read after the other arguments', function()
        expect_error({ '#1', 'expected lightuserdata (an object handle: pass what the gluNew function returned), got table' }, glu.gluSphere, {}, 1, 8, 8)
        expect_error({ '#1', 'expected lightuserdata (an object handle: pass what the gluNew function returned), got string' }, glu.gluSphere, 'quadric', 1, 8, 8)
        expect_error({ '#1', 'expected lightuserdata (an object handle: pass what the gluNew function returned), got number' }, glu.gluDeleteQuadric, 1)
        expect_error({ '#2', 'number expected, got string' }, glu.gluSphere, nil, 'radius', 8, 8)
        assert.equal(0, gl.glGetError())
    end)
end)

describe('projection', function()
    it('writes gluProject and gluUnProject results into memory arrays', function()
        gl.glMatrixMode(gl.GL_PROJECTION)
        gl.glLoadIdentity()
        glu.gluPerspective('45', '1', '0.1', '100') -- numeric strings work as numbers
        local from_strings = memarray('double', 16)
        gl.glGetDoublev(gl.GL_PROJECTION_MATRIX, from_strings:ptr())
        gl.glLoadIdentity()
        glu.gluPerspective(45, 1, 0.1, 100)
        local model, proj, view = memarray('double', 16), memarray('double', 16), memarray('GLint', 4)
        gl.glGetDoublev(gl.GL_PROJECTION_MATRIX, proj:ptr())
        assert.same(values(proj, 16), values(from_strings, 16))
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        glu.gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0)
        gl.glGetDoublev(gl.GL_MODELVIEW_MATRIX, model:ptr())
        gl.glGetIntegerv(gl.GL_VIEWPORT, view:ptr())

        local win = memarray('double', 3)
        assert.equal(1, glu.gluProject(0, 0, 0, model:ptr(), proj:ptr(), view:ptr(), win:ptr(0), win:ptr(1), win:ptr(2)))
        assert(math.abs(win[0] - size / 2) < 1e-9 and math.abs(win[1] - size / 2) < 1e-9, win[0] .. ',' .. win[1])
        local obj = memarray('double', 3)
        assert.equal(1, glu.gluUnProject(win[0] + 8, win[1], win[2], model:ptr(), proj:ptr(), view:ptr(), obj:ptr(0), obj:ptr(1), obj:ptr(2)))
        assert(obj[0] > 0 and math.abs(obj[1]) < 1e-9 and math.abs(obj[2]) < 1e-6)
        assert.equal(1, glu.gluProject(obj[0], obj[1], obj[2], model:ptr(), proj:ptr(), view:ptr(), win:ptr(0), win:ptr(1), win:ptr(2)))
        assert(math.abs(win[0] - size / 2 - 8) < 1e-6)

        -- a singular matrix: 0, still a true value in Lua (memory arrays start uncleared)
        local zero = memarray('double', 16)
        for i = 0, 15 do zero[i] = 0 end
        local status = glu.gluUnProject(1, 1, 1, zero:ptr(), zero:ptr(), view:ptr(), obj:ptr(0), obj:ptr(1), obj:ptr(2))
        assert.equal(0, status)

        local text = ('x'):rep(32)
        expect_error({ '#7', 'expected lightuserdata (a writable address: pass :ptr() of a memory array), got string' },
            glu.gluProject, 0, 0, 0, model:ptr(), proj:ptr(), view:ptr(), text, win:ptr(1), win:ptr(2))
        expect_error({ '#9', 'expected lightuserdata (a writable address: pass :ptr() of a memory array), got table' },
            glu.gluUnProject, 0, 0, 0, model:ptr(), proj:ptr(), view:ptr(), nil, nil, {})
        assert.equal(('x'):rep(32), text)
    end)
end)

describe('tessellators', function()
    local cb = nil

    setup(function()
        cb = testkit.tess_callbacks()
    end)

    it('call native callbacks with the vertex data passed through', function()
        local tess = glu.gluNewTess()
        glu.gluTessCallback(tess, glu.GLU_TESS_BEGIN, cb.begin)
        glu.gluTessCallback(tess, glu.GLU_TESS_VERTEX, cb.vertex)
        glu.gluTessCallback(tess, glu.GLU_TESS_END, cb.end_)
        glu.gluTessCallback(tess, glu.GLU_TESS_ERROR, cb.error)
        glu.gluTessCallback(tess, glu.GLU_TESS_EDGE_FLAG, cb.edge_flag) -- triangles only
        local square = memarray('double', 12)
        for i, v in ipairs({ 0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0 }) do square[i - 1] = v end
        testkit.take_tess_log()
        glu.gluTessBeginPolygon(tess, square:ptr())
        glu.gluTessBeginContour(tess)
        for i = 0, 3 do
            glu.gluTessVertex(tess, square:ptr(3 * i), square:ptr(3 * i))
        end
        glu.gluTessEndContour(tess)
        glu.gluTessEndPolygon(tess)
        local log = testkit.take_tess_log()
        assert(log:match('^begin 4;') and log:match('end;$'), log)
        local corners = {}
        for x, y in log:gmatch('vertex (%-?[%d.]+),(%-?[%d.]+);') do
            assert((x == '0' or x == '4') and (y == '0' or y == '4'), log)
            corners[x .. ',' .. y] = true
        end
        assert.equal(6, select(2, log:gsub('vertex', '')))
        assert.same({ ['0,0'] = true, ['4,0'] = true, ['4,4'] = true, ['0,4'] = true }, corners)

        -- a vertex outside a contour reaches the error callback
        glu.gluTessBeginPolygon(tess, square:ptr())
        glu.gluTessVertex(tess, square:ptr(), square:ptr())
        glu.gluTessEndPolygon(tess)
        assert.truthy(testkit.take_tess_log():find('error ' .. glu.GLU_TESS_MISSING_BEGIN_CONTOUR, 1, true))

        local rule = memarray('double', 1)
        glu.gluGetTessProperty(tess, glu.GLU_TESS_WINDING_RULE, rule:ptr())
        assert.equal(glu.GLU_TESS_WINDING_ODD, rule[0])
        glu.gluTessProperty(tess, glu.GLU_TESS_WINDING_RULE, glu.GLU_TESS_WINDING_NONZERO)
        glu.gluGetTessProperty(tess, glu.GLU_TESS_WINDING_RULE, rule:ptr())
        assert.equal(glu.GLU_TESS_WINDING_NONZERO, rule[0])
        expect_error({ '#3', 'expected lightuserdata (a writable address: pass :ptr() of a memory array), got string' },
            glu.gluGetTessProperty, tess, glu.GLU_TESS_WINDING_RULE, 'xxxxxxxx')
        glu.gluDeleteTess(tess)
    end)

    it('take callbacks as light userdata only, read first', function()
        expect_error({ '#3', 'expected lightuserdata (a native function address: a light userdata from a C module), got function' }, glu.gluTessCallback, nil, 'x', print)
        expect_error({ '#3', 'expected lightuserdata (a native function address: a light userdata from a C module), got string' },
            glu.gluTessCallback, nil, 'x', 'code')
        expect_error({ '#3', 'expected lightuserdata (a native function address: a light userdata from a C module), got number' },
            glu.gluQuadricCallback, nil, 'x', 42)
        expect_error({ '#1', 'expected lightuserdata (an object handle: pass what the gluNew function returned), got string' },
            glu.gluTessCallback, 'tess', glu.GLU_TESS_BEGIN, cb.begin)
    end)
end)

describe('NURBS and images', function()
    it('write properties and images into memory arrays', function()
        local nurbs = glu.gluNewNurbsRenderer()
        assert.equal('userdata', type(nurbs))
        glu.gluNurbsProperty(nurbs, glu.GLU_SAMPLING_TOLERANCE, 0.1)
        local value = memarray('float', 1)
        glu.gluGetNurbsProperty(nurbs, glu.GLU_SAMPLING_TOLERANCE, value:ptr())
        local expected = memarray('float', 1)
        expected[0] = 0.1
        assert.equal(expected[0], value[0])
        expect_error({ '#3', 'expected lightuserdata (a writable address: pass :ptr() of a memory array), got number' },
            glu.gluGetNurbsProperty, nurbs, glu.GLU_SAMPLING_TOLERANCE, 1)
        glu.gluDeleteNurbsRenderer(nurbs)

        local input = string.char(10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40)
        local output = memarray('GLubyte', 64)
        assert.equal(0, glu.gluScaleImage(gl.GL_RGBA, 2, 2, gl.GL_UNSIGNED_BYTE, input, 4, 4, gl.GL_UNSIGNED_BYTE, output:ptr()))
        assert.equal(input:rep(4), output:to_str())
        expect_error({ '#9', 'expected lightuserdata (a writable address: pass :ptr() of a memory array), got string' },
            glu.gluScaleImage, gl.GL_RGBA, 2, 2, gl.GL_UNSIGNED_BYTE, input, 1, 1, gl.GL_UNSIGNED_BYTE, ('y'):rep(4))
        assert.equal(glu.GLU_INVALID_ENUM, glu.gluBuild2DMipmaps(gl.GL_TEXTURE_2D, 4, 2, 2, 12345, gl.GL_UNSIGNED_BYTE, input))
        assert.equal(0, glu.gluBuild2DMipmaps(gl.GL_TEXTURE_2D, 4, 2, 2, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, input))
    end)

    it('give texts by code', function()
        assert.equal('string', type(glu.gluErrorString(glu.GLU_OUT_OF_MEMORY)))
        assert.equal('string', type(glu.gluGetString(glu.GLU_VERSION)))
        assert.is_nil(glu.gluGetString(12345))
    end)
end)

describe('NURBS call orders', function()
    local function floats(list)
        local a = memarray('float', #list)
        for i, v in ipairs(list) do a[i - 1] = v end
        return a
    end
    local knots = floats({ 0, 0, 0, 0, 1, 1, 1, 1 })
    local patch = memarray('float', 48)
    for i = 0, 47 do patch[i] = (i % 3 == 2) and 0 or (i % 7) / 7 end
    local curve = floats({ -1, -1, 0, -0.5, 1, 0, 0.5, -1, 0, 1, 1, 0 })
    local loop = floats({ 0, 0, 1, 0, 1, 1, 0, 1, 0, 0 })
    local nurbs
    local calls = {
        BS = function() glu.gluBeginSurface(nurbs) end,
        ES = function() glu.gluEndSurface(nurbs) end,
        BC = function() glu.gluBeginCurve(nurbs) end,
        EC = function() glu.gluEndCurve(nurbs) end,
        BT = function() glu.gluBeginTrim(nurbs) end,
        ET = function() glu.gluEndTrim(nurbs) end,
        S = function() glu.gluNurbsSurface(nurbs, 8, knots:ptr(), 8, knots:ptr(), 12, 3, patch:ptr(), 4, 4, gl.GL_MAP2_VERTEX_3) end,
        SC = function() glu.gluNurbsSurface(nurbs, 8, knots:ptr(), 8, knots:ptr(), 12, 3, patch:ptr(), 4, 4, gl.GL_MAP2_COLOR_4) end,
        C = function() glu.gluNurbsCurve(nurbs, 8, knots:ptr(), 3, curve:ptr(), 4, gl.GL_MAP1_VERTEX_3) end,
        P = function() glu.gluPwlCurve(nurbs, 5, loop:ptr(), 2, glu.GLU_MAP1_TRIM_2) end,
    }
    local function run(sequence)
        for step, name in ipairs(sequence) do
            local ok, err = pcall(calls[name])
            if not ok then return step, err end
        end
    end

    before_each(function() nurbs = glu.gluNewNurbsRenderer() end)
    after_each(function() glu.gluDeleteNurbsRenderer(nurbs) end)

    it('accept the documented nesting', function()
        for _, sequence in ipairs({
            { 'BS', 'S', 'ES' },
            { 'BS', 'SC', 'S', 'BT', 'P', 'ET', 'ES' },
            { 'BS', 'BT', 'BC', 'P', 'EC', 'ET', 'S', 'ES' },
            { 'BC', 'C', 'EC', 'BS', 'S', 'ES' },
        }) do
            assert.is_nil(run(sequence), table.concat(sequence, ' '))
        end
        assert.equal(0, gl.glGetError())
    end)

    it('refuse the orders that crash GLU, naming the rule, and stay usable', function()
        for _, case in ipairs({
            { { 'BT', 'BC', 'BS' }, 1, 'gluBeginTrim: a trim loop opens inside gluBeginSurface only' },
            { { 'BS', 'BT', 'BC', 'EC' }, 4, 'gluEndCurve: the trimming curve has no gluNurbsCurve or gluPwlCurve' },
            { { 'BS', 'BT', 'ET' }, 3, 'gluEndTrim: the trim loop has no gluNurbsCurve or gluPwlCurve' },
            { { 'BS', 'ES' }, 2, 'gluEndSurface: the surface has no gluNurbsSurface of type GL_MAP2_VERTEX_3' },
            { { 'BS', 'SC', 'ES' }, 3, 'the surface has no gluNurbsSurface' },
            { { 'BS', 'BC' }, 2, 'gluBeginCurve: a surface or curve is already open' },
            { { 'BS', 'S', 'BT', 'P', 'ES' }, 5, 'gluEndSurface: a trim loop or curve is still open' },
            { { 'BC', 'EC' }, 2, 'gluEndCurve: the curve has no gluNurbsCurve of type GL_MAP1_VERTEX_3' },
            { { 'BC', 'P' }, 2, 'gluPwlCurve: a trimming curve (type GLU_MAP1_TRIM_2 or GLU_MAP1_TRIM_3) belongs inside gluBeginTrim' },
            { { 'S' }, 1, 'gluNurbsSurface: gluNurbsSurface belongs inside gluBeginSurface' },
            { { 'ES' }, 1, 'gluEndSurface: no surface is open' },
        }) do
            glu.gluDeleteNurbsRenderer(nurbs)
            nurbs = glu.gluNewNurbsRenderer()
            local step, err = run(case[1])
            local name = table.concat(case[1], ' ')
            assert.equal(case[2], step, name)
            assert.truthy(err:find(case[3], 1, true), name .. ': ' .. err)
        end
        -- a refused call changes nothing: the open trim loop and surface still close
        assert.equal(5, run({ 'BS', 'S', 'BT', 'P', 'ES' }))
        assert.is_nil(run({ 'ET', 'ES' }))
    end)

    it('refuse a type GLU does not take there and trimming points that are not finite', function()
        expect_error({ '#7', 'not a curve type' }, glu.gluNurbsCurve, nurbs, 8, knots:ptr(), 3, curve:ptr(), 4, 12345)
        expect_error({ '#11', 'not a surface type' }, glu.gluNurbsSurface, nurbs, 8, knots:ptr(), 8, knots:ptr(), 12, 3,
            patch:ptr(), 4, 4, gl.GL_MAP1_VERTEX_3)
        assert.is_nil(run({ 'BS', 'S', 'BT' }))
        local bad = floats({ 0, 0, 1, 0, 0 / 0, 1, 0, 1, 0, 0 })
        expect_error({ '#3', 'trimming curve points must be finite numbers' }, glu.gluPwlCurve, nurbs, 5, bad:ptr(), 2,
            glu.GLU_MAP1_TRIM_2)
        expect_error({ '#3', 'a string of 8 bytes, 40 needed' }, glu.gluPwlCurve, nurbs, 5, ('\0'):rep(8), 2, glu.GLU_MAP1_TRIM_2)
        local nan_knots = floats({ 0, 0, 0, 0, 1, 1, 0 / 0, 1 })
        expect_error({ '#3', 'knots must be finite numbers' }, glu.gluNurbsCurve, nurbs, 8, nan_knots:ptr(), 2, loop:ptr(), 4,
            glu.GLU_MAP1_TRIM_2)
        assert.is_nil(run({ 'P', 'ET', 'ES' }))
    end)
end)

describe('object handles', function()
    it('must be live objects of the function kind', function()
        local q, t = glu.gluNewQuadric(), glu.gluNewTess()
        expect_error({ '#1', 'not a live tessellator (from gluNewTess)' }, glu.gluTessBeginContour, q)
        expect_error({ '#1', 'not a live NURBS renderer' }, glu.gluBeginSurface, t)
        expect_error({ '#1', 'not a live quadric' }, glu.gluSphere, memarray('double', 64):ptr(), 1, 8, 8)
        glu.gluDeleteQuadric(q)
        expect_error({ '#1', 'not a live quadric (from gluNewQuadric): deleted' }, glu.gluSphere, q, 1, 8, 8)
        expect_error({ '#1', 'not a live quadric' }, glu.gluDeleteQuadric, q)
        glu.gluDeleteTess(t)
    end)
end)

describe('tessellator vertices', function()
    it('must be three finite numbers', function()
        local tess = glu.gluNewTess()
        local points = memarray('double', 12)
        for i, v in ipairs({ 0, 0, 0, 0, 1, 2, 0 / 0, 32, 0.0078, 1 / 0, 0, 0 }) do points[i - 1] = v end
        glu.gluBeginPolygon(tess)
        glu.gluTessVertex(tess, points:ptr(0), points:ptr(0))
        glu.gluTessVertex(tess, points:ptr(3), points:ptr(3))
        expect_error({ '#2', 'vertex coordinates must be three finite numbers' }, glu.gluTessVertex, tess, points:ptr(6), points:ptr())
        expect_error({ '#2', 'vertex coordinates must be three finite numbers' }, glu.gluTessVertex, tess, points:ptr(9), points:ptr())
        expect_error({ '#2', 'a string of 16 bytes, 24 needed' }, glu.gluTessVertex, tess, ('\0'):rep(16), points:ptr())
        glu.gluTessBeginContour(tess)
        expect_error('finite', glu.gluTessVertex, tess, points:ptr(6), points:ptr())
        glu.gluEndPolygon(tess)
        glu.gluDeleteTess(tess)
    end)
end)
