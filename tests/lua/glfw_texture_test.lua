-- LoadTexture2D: TGA files written here, loaded into a texture, drawn and read back.
require 'glfw'
local testkit = require 'glfw_testkit'

local GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE = 0x1906, 0x1907, 0x1908, 0x1909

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

local R, G, B, W = { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 }
local K, Y, C, M = { 0, 0, 0 }, { 255, 255, 0 }, { 0, 255, 255 }, { 255, 0, 255 }
local picture = { { R, G, B, W }, { K, Y, C, M } } -- 4 x 2, top row first

describe('glfw.LoadTexture2D', function()
    before_each(function()
        assert.are.equal(1, glfw.Init())
        assert.are.equal(1, glfw.OpenWindow(64, 64, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        testkit.new_texture()
    end)
    after_each(function() glfw.Terminate() end)

    it('loads the picture into the bound texture, bottom row first unless ORIGIN_UL_BIT', function()
        for _, kind in ipairs({ 'rgb', 'rle' }) do
            for _, bottom_up in ipairs({ false, true }) do
                write_tga('picture.tga', kind, picture, bottom_up)
                assert.are.equal(1, glfw.LoadTexture2D('picture.tga', 0))
                assert.are.same({ 4, 2, GL_RGB }, { testkit.texture_level(0) })
                assert.are.equal(gl_bytes(picture), testkit.draw_texture(4, 2))
                assert.are.equal(1, glfw.LoadTexture2D('picture.tga', glfw.ORIGIN_UL_BIT))
                assert.are.equal(gl_bytes(picture, true), testkit.draw_texture(4, 2))
            end
        end
    end)

    it('keeps alpha, and makes one-channel images luminance or alpha maps', function()
        local translucent = { { { 10, 20, 30, 40 }, { 50, 60, 70, 80 } } }
        write_tga('alpha.tga', 'rgba', translucent)
        assert.are.equal(1, glfw.LoadTexture2D('alpha.tga', 0))
        assert.are.same({ 2, 1, GL_RGBA }, { testkit.texture_level(0) })
        assert.are.equal(gl_bytes(translucent), testkit.texture_bytes(0))

        write_tga('grey.tga', 'grey', { { 0, 100 }, { 200, 255 } })
        assert.are.equal(1, glfw.LoadTexture2D('grey.tga', 0))
        assert.are.same({ 2, 2, GL_LUMINANCE }, { testkit.texture_level(0) })
        assert.are.equal(string.char(200, 200, 200, 255, 255, 255, 255, 255, 0, 0, 0, 255, 100, 100, 100, 255),
            testkit.draw_texture(2, 2))
        assert.are.equal(1, glfw.LoadTexture2D('grey.tga', glfw.ALPHA_MAP_BIT))
        assert.are.same({ 2, 2, GL_ALPHA }, { testkit.texture_level(0) })
    end)

    it('rescales to powers of two unless NO_RESCALE_BIT, and builds mipmaps on request', function()
        local rows = {}
        for y = 1, 3 do
            rows[y] = {}
            for x = 1, 3 do rows[y][x] = { 40 * x, 40 * y, 0 } end
        end
        write_tga('odd.tga', 'rgb', rows)
        assert.are.equal(1, glfw.LoadTexture2D('odd.tga', 0))
        assert.are.same({ 4, 4, GL_RGB }, { testkit.texture_level(0) })
        -- The corners keep their colours; the inside is interpolated.
        local bytes = testkit.texture_bytes(0)
        assert.are.equal(string.char(40, 120, 0, 255), bytes:sub(1, 4))
        assert.are.equal(string.char(120, 40, 0, 255), bytes:sub(-4))
        assert.are.same({ 0, 0 }, { (testkit.texture_level(1)), (select(2, testkit.texture_level(1))) })

        assert.are.equal(1, glfw.LoadTexture2D('odd.tga', glfw.NO_RESCALE_BIT + glfw.BUILD_MIPMAPS_BIT))
        assert.are.same({ 3, 3, GL_RGB }, { testkit.texture_level(0) })
        assert.are.same({ 1, 1, GL_RGB }, { testkit.texture_level(1) })
        assert.are.equal(4, testkit.unpack_alignment())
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
        for _, name in ipairs({ 'missing.tga', 'broken.tga', 'short.tga', 'empty.tga', 'zero.tga', 'huge.tga', '.', '' }) do
            assert.are.equal(0, glfw.LoadTexture2D(name, 0), name)
        end
        glfw.CloseWindow()
        assert.are.equal(0, glfw.LoadTexture2D('good.tga', 0))
    end)
end)
