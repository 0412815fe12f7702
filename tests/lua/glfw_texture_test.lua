-- LoadTexture2D: TGA files written here, loaded into a texture, drawn and read back.
require 'glfw'
local gl_window = require 'gl_window'
local gl = require 'gl'
local memarray = require 'memarray'

local GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE = gl.GL_ALPHA, gl.GL_RGB, gl.GL_RGBA, gl.GL_LUMINANCE

-- A new 2D texture object, bound, with nearest filtering.
local function new_texture()
    local name = memarray('GLuint', 1)
    gl.glGenTextures(1, name:ptr())
    gl.glBindTexture(gl.GL_TEXTURE_2D, name[0])
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, gl.GL_NEAREST)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MAG_FILTER, gl.GL_NEAREST)
    return name[0]
end

local function get_integer(pname)
    local value = memarray('GLint', 1)
    gl.glGetIntegerv(pname, value:ptr())
    return value[0]
end

-- Width, height and internal format of the bound texture's level.
local function texture_level(level)
    local value = memarray('GLint', 1)
    local function param(pname)
        gl.glGetTexLevelParameteriv(gl.GL_TEXTURE_2D, level, pname, value:ptr())
        return value[0]
    end
    return param(gl.GL_TEXTURE_WIDTH), param(gl.GL_TEXTURE_HEIGHT), param(gl.GL_TEXTURE_INTERNAL_FORMAT)
end

-- The bound texture's level as RGBA bytes, bottom row first.
local function texture_bytes(level)
    local width, height = texture_level(level)
    local bytes = memarray('GLubyte', math.max(width * height * 4, 1))
    gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 1)
    gl.glGetTexImage(gl.GL_TEXTURE_2D, level, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, bytes:ptr())
    return bytes:to_str():sub(1, width * height * 4)
end

-- Draws the bound texture over a width x height viewport at the origin and returns the back
-- buffer's pixels there as RGBA bytes, bottom row first.
local function draw_texture(width, height)
    gl.glViewport(0, 0, width, height)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()
    gl.glClearColor(0, 0, 0, 0)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    gl.glEnable(gl.GL_TEXTURE_2D)
    gl.glTexEnvi(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_REPLACE)
    gl.glBegin(gl.GL_QUADS)
    for _, corner in ipairs({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }) do
        gl.glTexCoord2f(corner[1], corner[2])
        gl.glVertex2f(2 * corner[1] - 1, 2 * corner[2] - 1)
    end
    gl.glEnd()
    gl.glDisable(gl.GL_TEXTURE_2D)
    gl.glFinish()
    return gl_window.read_pixels(0, 0, width, height)
end

-- A TGA file of width x height pixels given as rows of {r, g, b[, a]} (or grey numbers), top
-- row first. kind: 'rgb' (type 2, 24 bits), 'rgba' (type 2, 32 bits), 'grey' (type 3),
-- 'rle' (type 10, 24 bits). bottom_up stores the rows bottom first, as TGA's default origin.
local function write_tga(path, kind, rows, bottom_up)
    local height, width = #rows, #rows[1]
    local image_type = ({ rgb = 2, rgba = 2, grey = 3, rle = 10 })[kind]
    local bits = ({ rgb = 24, rgba = 32, grey = 8, rle = 24 })[kind]
    local descriptor = (bottom_up and 0 or 0x20) + (kind == 'rgba' and 8 or 0)
    local out = { string.char(0, 0, image_type, 0, 0, 0, 0, 0, 0, 0, 0, 0, width % 256, math.floor(width / 256),
        height % 256, math.floor(height / 256), bits, descriptor) }
    for y = 1, height do
        local row = rows[bottom_up and height + 1 - y or y]
        for x = 1, width do
            local p = row[x]
            local bytes = kind == 'grey' and string.char(p)
                or string.char(p[3], p[2], p[1]) .. (kind == 'rgba' and string.char(p[4]) or '')
            -- One raw packet a pixel keeps the run-length file simple and still decoded as one.
            out[#out + 1] = (kind == 'rle' and string.char(0) or '') .. bytes
        end
    end
    local file = assert(io.open(path, 'wb'))
    file:write(table.concat(out))
    file:close()
end

-- The RGBA bytes of rows (top row first) in OpenGL's order: bottom row first.
local function gl_bytes(rows, top_first)
    local out = {}
    for y = #rows, 1, -1 do
        local row = rows[top_first and #rows + 1 - y or y]
        for _, p in ipairs(row) do
            out[#out + 1] = string.char(p[1], p[2], p[3], p[4] or 255)
        end
    end
    return table.concat(out)
end

-- A 1 x 1 grey PNG.
local stb_image_png = '\137PNG\r\n\26\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\8\0\0\0\0:~\155U\0\0\0\nIDATx\156c`\0\0\0\2\0\1H\175\164q\0\0\0\0IEND\174B`\130'

local R, G, B, W = { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 }
local K, Y, C, M = { 0, 0, 0 }, { 255, 255, 0 }, { 0, 255, 255 }, { 255, 0, 255 }
local picture = { { R, G, B, W }, { K, Y, C, M } } -- 4 x 2, top row first

describe('glfw.LoadTexture2D', function()
    before_each(function()
        assert.are.equal(1, glfw.Init())
        assert.are.equal(1, glfw.OpenWindow(64, 64, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        new_texture()
    end)
    after_each(function() glfw.Terminate() end)

    it('loads the picture into the bound texture, bottom row first unless ORIGIN_UL_BIT', function()
        for _, kind in ipairs({ 'rgb', 'rle' }) do
            for _, bottom_up in ipairs({ false, true }) do
                write_tga('picture.tga', kind, picture, bottom_up)
                assert.are.equal(1, glfw.LoadTexture2D('picture.tga', 0))
                assert.are.same({ 4, 2, GL_RGB }, { texture_level(0) })
                assert.are.equal(gl_bytes(picture), draw_texture(4, 2))
                assert.are.equal(1, glfw.LoadTexture2D('picture.tga', glfw.ORIGIN_UL_BIT))
                assert.are.equal(gl_bytes(picture, true), draw_texture(4, 2))
            end
        end
    end)

    it('keeps alpha, and makes one-channel images luminance or alpha maps', function()
        local translucent = { { { 10, 20, 30, 40 }, { 50, 60, 70, 80 } } }
        write_tga('alpha.tga', 'rgba', translucent)
        assert.are.equal(1, glfw.LoadTexture2D('alpha.tga', 0))
        assert.are.same({ 2, 1, GL_RGBA }, { texture_level(0) })
        assert.are.equal(gl_bytes(translucent), texture_bytes(0))

        write_tga('grey.tga', 'grey', { { 0, 100 }, { 200, 255 } })
        assert.are.equal(1, glfw.LoadTexture2D('grey.tga', 0))
        assert.are.same({ 2, 2, GL_LUMINANCE }, { texture_level(0) })
        assert.are.equal(string.char(200, 200, 200, 255, 255, 255, 255, 255, 0, 0, 0, 255, 100, 100, 100, 255),
            draw_texture(2, 2))
        assert.are.equal(1, glfw.LoadTexture2D('grey.tga', glfw.ALPHA_MAP_BIT))
        assert.are.same({ 2, 2, GL_ALPHA }, { texture_level(0) })
    end)

    it('rescales to powers of two unless NO_RESCALE_BIT, and builds mipmaps on request', function()
        local rows = {}
        for y = 1, 3 do
            rows[y] = {}
            for x = 1, 3 do rows[y][x] = { 40 * x, 40 * y, 0 } end
        end
        write_tga('odd.tga', 'rgb', rows)
        assert.are.equal(1, glfw.LoadTexture2D('odd.tga', 0))
        assert.are.same({ 4, 4, GL_RGB }, { texture_level(0) })
        -- The corners keep their colours; the inside is interpolated.
        local bytes = texture_bytes(0)
        assert.are.equal(string.char(40, 120, 0, 255), bytes:sub(1, 4))
        assert.are.equal(string.char(120, 40, 0, 255), bytes:sub(-4))
        assert.are.same({ 0, 0 }, { (texture_level(1)), (select(2, texture_level(1))) })

        assert.are.equal(1, glfw.LoadTexture2D('odd.tga', glfw.NO_RESCALE_BIT + glfw.BUILD_MIPMAPS_BIT))
        assert.are.same({ 3, 3, GL_RGB }, { texture_level(0) })
        assert.are.same({ 1, 1, GL_RGB }, { texture_level(1) })
        assert.are.equal(4, get_integer(gl.GL_UNPACK_ALIGNMENT))
    end)

    it('answers FALSE for missing, broken and truncated files', function()
        write_tga('good.tga', 'rgb', picture)
        local good = assert(io.open('good.tga', 'rb')):read('*a')
        local files = {
            ['broken.tga'] = 'not an image at all',
            ['short.tga'] = good:sub(1, 12),
            ['empty.tga'] = '',
            ['zero.tga'] = string.char(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 24, 0),
            ['huge.tga'] = string.char(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 32, 0) .. 'abc',
        }
        for name, content in pairs(files) do
            local file = assert(io.open(name, 'wb'))
            file:write(content)
            file:close()
        end
        -- A zero byte ends no name early: 'good.tga\0junk' is not good.tga.
        for _, name in ipairs({ 'missing.tga', 'broken.tga', 'short.tga', 'empty.tga', 'zero.tga', 'huge.tga', '.', '',
            'good.tga\0junk' }) do
            assert.are.equal(0, glfw.LoadTexture2D(name, 0), name)
        end
        glfw.CloseWindow()
        assert.are.equal(0, glfw.LoadTexture2D('good.tga', 0))
    end)

    it('holds the pixels stb_image.load gives, black where a truncated file ends, and reads TGA only', function()
        local stb_image = require 'stb_image'
        write_tga('picture.tga', 'rgb', picture)
        local whole = assert(io.open('picture.tga', 'rb')):read('*a')
        -- The header, the top row and one byte of the bottom row: that row is never read.
        local file = assert(io.open('cut.tga', 'wb'))
        file:write(whole:sub(1, 18 + 4 * 3 + 1))
        file:close()
        local pixels, width, height = assert(stb_image.load('cut.tga', 4))
        assert.are.equal(4 * 4 * 2, #pixels)
        assert.are.equal(string.rep('\0', 3) .. '\255', pixels:sub(-4))
        assert.are.equal(1, glfw.LoadTexture2D('cut.tga', glfw.ORIGIN_UL_BIT + glfw.NO_RESCALE_BIT))
        assert.are.same({ width, height, GL_RGB }, { texture_level(0) })
        assert.are.equal(pixels, texture_bytes(0))

        -- A PNG that stb_image reads is not a texture file of this loader.
        file = assert(io.open('picture.png', 'wb'))
        file:write(stb_image_png)
        file:close()
        assert.is_truthy(stb_image.load('picture.png'))
        assert.are.equal(0, glfw.LoadTexture2D('picture.png', 0))
    end)
end)
