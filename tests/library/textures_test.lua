-- minkit.textures in the real host: images of every format (the stb_image fixtures, folder
-- IMAGE_FIXTURES) into textures whose pixels are drawn and read back, mipmaps, filters, freeing,
-- and the messages for bad files and arguments.
local gl_window = require 'gl_window'
local gl = require 'gl'
local memarray = require 'memarray'
local textures = require 'minkit.textures'
local message_of = require('test_errors').message_of

local fixtures = assert(os.getenv('IMAGE_FIXTURES'), 'IMAGE_FIXTURES names the fixture folder')

local function read(path)
    local f = assert(io.open(path, 'rb'))
    local data = f:read('*a')
    f:close()
    return data
end

local function write(path, data)
    local f = assert(io.open(path, 'wb'))
    f:write(data)
    f:close()
end

local function get_integer(pname)
    local value = memarray('GLint', 1)
    gl.glGetIntegerv(pname, value:ptr())
    return value[0]
end

local function texture_parameter(texture, pname, level)
    local value = memarray('GLint', 1)
    value[0] = -1
    gl.glBindTexture(gl.GL_TEXTURE_2D, texture.id)
    if level then
        gl.glGetTexLevelParameteriv(gl.GL_TEXTURE_2D, level, pname, value:ptr())
    else
        gl.glGetTexParameteriv(gl.GL_TEXTURE_2D, pname, value:ptr())
    end
    gl.glBindTexture(gl.GL_TEXTURE_2D, 0)
    return value[0]
end

-- Draws the texture's whole image over a width x height rectangle at the window's top-left
-- corner (pixel coordinates, y down), texels replacing the pixels, and returns the rectangle's
-- RGBA bytes with the top row first.
local function draw(texture, width, height)
    gl.glViewport(0, 0, 64, 64)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glOrtho(0, 64, 64, 0, -1, 1)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()
    gl.glClearColor(0, 0, 0, 0)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    gl.glEnable(gl.GL_TEXTURE_2D)
    texture:bind()
    gl.glTexEnvi(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_REPLACE)
    gl.glBegin(gl.GL_QUADS)
    gl.glTexCoord2f(0, 0) gl.glVertex2f(0, 0)
    gl.glTexCoord2f(1, 0) gl.glVertex2f(width, 0)
    gl.glTexCoord2f(1, 1) gl.glVertex2f(width, height)
    gl.glTexCoord2f(0, 1) gl.glVertex2f(0, height)
    gl.glEnd()
    gl.glDisable(gl.GL_TEXTURE_2D)
    gl.glBindTexture(gl.GL_TEXTURE_2D, 0)
    gl.glFinish()
    local bottom_up = gl_window.read_pixels(0, 64 - height, width, height)
    local rows = {}
    for y = height - 1, 0, -1 do rows[#rows + 1] = bottom_up:sub(y * width * 4 + 1, (y + 1) * width * 4) end
    return table.concat(rows)
end

-- nil when the strings differ by at most tolerance in every byte, else where they differ.
local function difference(expected, actual, tolerance)
    if #expected ~= #actual then return ('%d bytes instead of %d'):format(#actual, #expected) end
    for i = 1, #expected do
        local e, a = expected:byte(i), actual:byte(i)
        if math.abs(e - a) > tolerance then return ('byte %d is %d instead of %d'):format(i, a, e) end
    end
    return nil
end

describe('minkit.textures without a window', function()
    it('refuses to make a texture', function()
        assert.matches('textures.from_pixels: pixels of 1 x 1: no OpenGL context (open a window first)',
            message_of(function() textures.from_pixels(1, 1, '\0', 1) end), 1, true)
    end)
end)

describe('minkit.textures', function()
    setup(function()
        gl_window.open(64, 64)
    end)
    teardown(function()
        gl_window.close()
    end)
    after_each(function()
        textures.power_of_two = nil
    end)

    -- One file of each format, with its size and the independent decoding as RGBA.
    local manifest = {}
    for _, entry in ipairs(dofile(fixtures .. '/manifest.lua')) do manifest[entry.file] = entry end
    for _, file in ipairs({ 'rgba.png', 'grey_alpha.png', 'rgb_444.jpg', 'rgb.bmp', 'rgba_top_down.tga', 'rgb.psd' }) do
        it('draws ' .. file .. ' pixel for pixel, from the file and from its bytes', function()
            local entry = manifest[file]
            local expected = read(fixtures .. '/' .. entry.expected[4])
            for _, texture in ipairs({
                textures.load(fixtures .. '/' .. file, { filter = 'nearest' }),
                textures.from_string(read(fixtures .. '/' .. file), { filter = 'nearest' }),
            }) do
                assert.are.same({ entry.width, entry.height }, { texture.width, texture.height })
                assert.is_nil(difference(expected, draw(texture, entry.width, entry.height), entry.tolerance))
                texture:free()
            end
        end)
    end

    it('makes every mipmap level down to 1 x 1, and minifies through them', function()
        -- A 16 x 16 black and white checkerboard drawn into 1 x 1 pixel: the last level is grey.
        local cells = {}
        for y = 0, 15 do
            for x = 0, 15 do cells[#cells + 1] = (x + y) % 2 == 0 and '\255' or '\0' end
        end
        local pixels = table.concat(cells)
        local mipmapped = textures.from_pixels(16, 16, pixels, 1)
        assert.are.equal(5, mipmapped.levels)
        for level, side in ipairs({ 16, 8, 4, 2, 1 }) do
            assert.are.equal(side, texture_parameter(mipmapped, gl.GL_TEXTURE_WIDTH, level - 1))
        end
        local grey = draw(mipmapped, 1, 1):byte(1)
        assert.is_true(grey >= 120 and grey <= 136, 'the 1 x 1 level is grey: ' .. grey)
        local plain = textures.from_pixels(16, 16, pixels, 1, { mipmaps = false })
        assert.are.equal(1, plain.levels)
        assert.are.equal(0, texture_parameter(plain, gl.GL_TEXTURE_WIDTH, 1))
        -- A side that is no power of two halves downwards: 7 x 5, 3 x 2, 1 x 1.
        local odd = textures.load(fixtures .. '/rgba.png')
        assert.are.equal(3, odd.levels)
        assert.are.equal(3, texture_parameter(odd, gl.GL_TEXTURE_WIDTH, 1))
        assert.are.equal(2, texture_parameter(odd, gl.GL_TEXTURE_HEIGHT, 1))
        assert.are.equal(1, texture_parameter(odd, gl.GL_TEXTURE_HEIGHT, 2))
        for _, texture in ipairs({ mipmapped, plain, odd }) do texture:free() end
    end)

    it('sets the filters and wrapping each option asks for', function()
        local cases = {
            { nil, gl.GL_LINEAR_MIPMAP_LINEAR, gl.GL_LINEAR, 0x812F },
            { { filter = 'nearest' }, gl.GL_NEAREST_MIPMAP_NEAREST, gl.GL_NEAREST, 0x812F },
            { { mipmaps = false }, gl.GL_LINEAR, gl.GL_LINEAR, 0x812F },
            { { mipmaps = false, filter = 'nearest', wrap = 'repeat' }, gl.GL_NEAREST, gl.GL_NEAREST, gl.GL_REPEAT },
        }
        for _, case in ipairs(cases) do
            local texture = textures.from_pixels(2, 2, ('\1\2\3'):rep(4), 3, case[1])
            assert.are.same({ case[2], case[3], case[4], case[4] }, {
                texture_parameter(texture, gl.GL_TEXTURE_MIN_FILTER),
                texture_parameter(texture, gl.GL_TEXTURE_MAG_FILTER),
                texture_parameter(texture, gl.GL_TEXTURE_WRAP_S),
                texture_parameter(texture, gl.GL_TEXTURE_WRAP_T) })
            texture:free()
        end
    end)

    it('scales to powers of two for an OpenGL 1.1 driver, keeping the image size and its regions', function()
        textures.power_of_two = true
        local red = textures.from_pixels(7, 5, ('\255\0\0\255'):rep(35), 4, { filter = 'nearest' })
        assert.are.same({ 7, 5 }, { red.width, red.height })
        assert.are.equal(8, texture_parameter(red, gl.GL_TEXTURE_WIDTH, 0))
        assert.are.equal(8, texture_parameter(red, gl.GL_TEXTURE_HEIGHT, 0))
        assert.are.equal(('\255\0\0\255'):rep(35), draw(red, 7, 5))
        local region = red:region(1, 2, 3, 3)
        assert.are.same({ 1 / 7, 2 / 5, 4 / 7, 1 }, { region.u0, region.v0, region.u1, region.v1 })
        red:free()
    end)

    it('leaves the texture binding and the pixel-store state as it found them', function()
        local other = textures.from_pixels(1, 1, '\0', 1)
        gl.glBindTexture(gl.GL_TEXTURE_2D, other.id)
        gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 8)
        gl.glPixelStorei(gl.GL_UNPACK_ROW_LENGTH, 3)
        local texture = textures.load(fixtures .. '/rgb.png')
        assert.are.equal(other.id, get_integer(gl.GL_TEXTURE_BINDING_2D))
        assert.are.equal(8, get_integer(gl.GL_UNPACK_ALIGNMENT))
        assert.are.equal(3, get_integer(gl.GL_UNPACK_ROW_LENGTH))
        gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 4)
        gl.glPixelStorei(gl.GL_UNPACK_ROW_LENGTH, 0)
        gl.glBindTexture(gl.GL_TEXTURE_2D, 0)
        texture:free()
        other:free()
    end)

    it('frees once, and refuses a freed texture', function()
        local texture = textures.from_pixels(1, 1, '\0\0\0', 3)
        local id = texture.id
        assert.is_true(gl.glIsTexture(id))
        texture:free()
        assert.is_false(gl.glIsTexture(id))
        assert.are.equal(0, texture.id)
        texture:free()
        assert.matches('texture:bind: the texture made from pixels of 1 x 1 was freed', message_of(function()
            texture:bind()
        end), 1, true)
        assert.matches('was freed', message_of(function() texture:region(0, 0, 1, 1) end), 1, true)
    end)

    it('gives regions as fractions of the image, and refuses one outside it', function()
        local texture = textures.from_pixels(8, 4, ('\0'):rep(32), 1)
        local region = texture:region(2, 1, 4, 2)
        assert.are.same({ 0.25, 0.25, 0.75, 0.75, 4, 2 },
            { region.u0, region.v0, region.u1, region.v1, region.w, region.h })
        for _, case in ipairs({
            { { 0, 0, 9, 1 }, '9 x 1 at (0, 0) is not inside the 8 x 4 image' },
            { { -1, 0, 1, 1 }, 'is not inside' },
            { { 0, 0, 0, 1 }, 'texture:region: the size must be positive, not 0 x 1' },
            { { 0, 0, 0, 0 }, 'the size must be positive, not 0 x 0' },
            { { 1, 1, 2, -1 }, 'the size must be positive, not 2 x -1' },
            { { 0, 0, 1, 0 / 0 }, 'texture:region: h must be a finite number, got nan' },
            { { 0, 0, -(0 / 0), 1 }, 'texture:region: w must be a finite number, got nan' },
            { { 0, math.huge, 1, 1 }, 'texture:region: y must be a finite number, got inf' },
            { { 'a', 0, 1, 1 }, 'texture:region: x must be a finite number, got "a"' },
        }) do
            assert.matches(case[2], message_of(function() texture:region(unpack(case[1])) end), 1, true)
        end
        texture:free()
    end)

    it('names the file or value in every refusal', function()
        write('truncated.png', read(fixtures .. '/rgba.png'):sub(1, 60))
        write('text.png', 'not an image at all')
        local cases = {
            { function() textures.load('missing.png') end, 'textures.load: cannot load "missing.png": can\'t fopen' },
            { function() textures.load('truncated.png') end, 'textures.load: cannot load "truncated.png": ' },
            { function() textures.load('text.png') end, 'cannot load "text.png": unknown image type' },
            { function() textures.load(42) end, 'textures.load: the path must be a string, got number' },
            { function() textures.from_string('GIF89a') end,
                'textures.from_string: cannot decode the image (6 bytes): unknown image type' },
            { function() textures.from_pixels(2, 2, '\0\0\0', 1) end,
                'textures.from_pixels: pixels hold 3 bytes; 2 x 2 pixels of 1 components take 4' },
            { function() textures.from_pixels(0, 2, '', 1) end, 'width and height must be whole numbers' },
            { function() textures.from_pixels(1, 1, '\0', 5) end, 'components must be 1, 2, 3 or 4, got 5' },
            { function() textures.from_pixels(40000, 1, ('\0'):rep(40000), 1) end,
                'textures.from_pixels: the image is 40000 x 1 pixels, more than this OpenGL takes' },
            { function() textures.load('rgb.png', { filter = 'cubic' }) end,
                'textures.load: option filter is "cubic"; it takes "linear" or "nearest"' },
            { function() textures.load('rgb.png', { mipmap = true }) end, 'unknown option "mipmap"' },
            { function() textures.load('rgb.png', 'nearest') end, 'options must be a table, got string' },
        }
        for _, case in ipairs(cases) do
            local message = message_of(case[1])
            assert.is_string(message, case[2])
            assert.matches(case[2], message, 1, true)
        end
    end)
end)
