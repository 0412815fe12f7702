-- stb_image through the real host: decoding checked against an independent decoder (the
-- fixtures of image/make_fixtures.py, in the folder named by IMAGE_FIXTURES), the requested
-- component count, failures as results, and a few hundred damaged files.
local stb_image = require 'stb_image'

local fixtures = assert(os.getenv('IMAGE_FIXTURES'), 'IMAGE_FIXTURES names the fixture folder')
local manifest = dofile(fixtures .. '/manifest.lua')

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

local function fixture(name)
    return read(fixtures .. '/' .. name)
end

local error_of = require('test_errors').message_of

-- nil when the strings have the same length and differ by at most tolerance in every byte;
-- else where and how they differ.
local function difference(expected, actual, tolerance)
    if #expected ~= #actual then
        return ('%d bytes instead of %d'):format(#actual, #expected)
    end
    if expected == actual then return nil end
    for i = 1, #expected do
        local e, a = expected:byte(i), actual:byte(i)
        if math.abs(e - a) > tolerance then
            return ('byte %d is %d instead of %d'):format(i, a, e)
        end
    end
end

-- Big-endian and little-endian unsigned integers as bytes.
local function be(value, size)
    local bytes = {}
    for i = size, 1, -1 do
        bytes[i] = string.char(value % 256)
        value = math.floor(value / 256)
    end
    return table.concat(bytes)
end

local function le(value, size)
    return be(value, size):reverse()
end

-- data with bytes replaced from offset (0-based).
local function patch(data, offset, bytes)
    return data:sub(1, offset) .. bytes .. data:sub(offset + #bytes + 1)
end

-- A fixture with its width and height fields set, for each format's header layout.
local with_size = {
    png = function(w, h) return patch(patch(fixture('rgb.png'), 16, be(w, 4)), 20, be(h, 4)) end,
    bmp = function(w, h) return patch(patch(fixture('rgb.bmp'), 18, le(w, 4)), 22, le(h, 4)) end,
    tga = function(w, h) return patch(patch(fixture('rgb.tga'), 12, le(w, 2)), 14, le(h, 2)) end,
    psd = function(w, h) return patch(patch(fixture('rgb.psd'), 14, be(h, 4)), 18, be(w, 4)) end,
    jpg = function(w, h)
        local data = fixture('rgb_444.jpg')
        local sof = assert(data:find('\255\192', 1, true)) -- baseline frame header
        return patch(patch(data, sof + 4, be(h, 2)), sof + 6, be(w, 2))
    end,
}

describe('stb_image', function()
    it('is a fresh table of load and load_from_string, and sets no global', function()
        local names = {}
        for name, value in pairs(stb_image) do
            assert.are.equal('function', type(value))
            names[#names + 1] = name
        end
        table.sort(names)
        assert.are.same({ 'load', 'load_from_string' }, names)
        assert.is_nil(rawget(_G, 'stb_image'))
        assert.are_not.equal(stb_image, package.preload['stb_image']())
    end)

    it('decodes every format as an independent decoder does, in every requested count', function()
        for _, case in ipairs(manifest) do
            local path = fixtures .. '/' .. case.file
            local bytes = read(path)
            for _, req in ipairs({ 0, 1, 2, 3, 4, 'nil' }) do
                local n = req == 'nil' and 0 or req
                local label = ('%s, req_comp %s'):format(case.file, tostring(req))
                local results = { stb_image.load(path, req ~= 'nil' and req or nil) }
                assert.are.equal(4, #results, label .. ': ' .. tostring(results[2]))
                assert.are.same({ case.width, case.height, case.components }, { results[2], results[3], results[4] },
                    label)
                -- Grey from colour is each decoder's own luma, which may round differently.
                local tolerance = case.tolerance
                if (n == 1 or n == 2) and case.components >= 3 then tolerance = tolerance + 1 end
                assert.is_nil(difference(fixture(case.expected[n]), results[1], tolerance), label)
                assert.are.same(results, { stb_image.load_from_string(bytes, req ~= 'nil' and req or nil) }, label)
            end
        end
    end)

    it('gives a 2 x 3 grey PNG as 6 bytes, or 24 when asked for 4 components', function()
        local path = fixtures .. '/grey_2x3.png'
        local pixels, w, h, n = stb_image.load(path)
        assert.are.same({ 6, 2, 3, 1 }, { #pixels, w, h, n })
        local rgba
        rgba, w, h, n = stb_image.load(path, 4)
        assert.are.same({ 24, 2, 3, 1 }, { #rgba, w, h, n })
        for i = 1, 6 do
            local v = pixels:byte(i)
            assert.are.same({ v, v, v, 255 }, { rgba:byte(4 * i - 3, 4 * i) })
        end
    end)

    it('takes the requested count as the library\'s integer', function()
        local bytes = fixture('rgb.png')
        -- Fractions where rounding and truncation agree: the library may do either.
        local cases = { { '4', 4 }, { ' 2 ', 2 }, { 0.4, 3 }, { -0.4, 3 }, { 3.4, 3 }, { '0x1', 1 } }
        for _, c in ipairs(cases) do
            local pixels = stb_image.load_from_string(bytes, c[1])
            assert.are.equal(7 * 5 * c[2], #pixels, tostring(c[1]))
        end
    end)

    it('refuses a bad requested count or first argument with an argument error', function()
        local path, bytes = fixtures .. '/rgb.png', fixture('rgb.png')
        local count_error = "bad argument #2 to '%s' (invalid requested component count)"
        local cases = {
            { 5, count_error }, { -1, count_error }, { 5.4, count_error }, { -1.4, count_error }, { 2 ^ 40, count_error },
            { '5', count_error },
            { 'rgb', "bad argument #2 to '%s' (number expected, got string)" },
            { {}, "bad argument #2 to '%s' (number expected, got table)" },
            { false, "bad argument #2 to '%s' (number expected, got boolean)" },
        }
        for _, c in ipairs(cases) do
            assert.are.equal(c[2]:format('load'), error_of(function() stb_image.load(path, c[1]) end))
            assert.are.equal(c[2]:format('load_from_string'),
                error_of(function() stb_image.load_from_string(bytes, c[1]) end))
        end
        for _, bad in ipairs({ { nil, 'nil' }, { {}, 'table' }, { true, 'boolean' }, { print, 'function' } }) do
            local message = "bad argument #1 to '%s' (string expected, got " .. bad[2] .. ')'
            assert.are.equal(message:format('load'), error_of(function() stb_image.load(bad[1]) end))
            assert.are.equal(message:format('load_from_string'),
                error_of(function() stb_image.load_from_string(bad[1]) end))
        end
        assert.are.equal("bad argument #1 to 'load' (string expected, got no value)",
            error_of(function() stb_image.load() end))
        -- A bad count is found before the file is even looked for.
        assert.are.equal(count_error:format('load'), error_of(function() stb_image.load('missing.png', 9) end))
    end)

    it('returns nil and the decoder\'s text when there is no image to decode', function()
        write('empty.png', '')
        write('12', fixture('rgb.png'))
        local cases = {
            { 'missing file', { stb_image.load('missing.png') }, 'can\'t fopen' },
            { 'empty name', { stb_image.load('') }, 'can\'t fopen' },
            { 'empty file', { stb_image.load('empty.png') }, 'unknown image type' },
            { 'a folder', { stb_image.load('.') }, 'unknown image type' },
            -- The name stops at no zero byte: "12\0" is not the file "12".
            { 'zero byte in the name', { stb_image.load('12\0.png') }, 'can\'t fopen' },
            { 'empty string', { stb_image.load_from_string('') }, 'unknown image type' },
            { 'text', { stb_image.load_from_string('hello, world') }, 'unknown image type' },
            { 'a number', { stb_image.load_from_string(12) }, 'unknown image type' },
            { 'GIF, not read here', { stb_image.load_from_string('GIF89a\1\0\1\0\0\0\0;') }, 'unknown image type' },
            { 'grey PSD', { stb_image.load_from_string(patch(fixture('rgb.psd'), 24, be(1, 2))) }, 'wrong color format' },
        }
        for _, c in ipairs(cases) do
            assert.are.same({ nil, c[3] }, c[2], c[1])
        end
        -- A number names a file by its string form.
        assert.are.same({ stb_image.load('12') }, { stb_image.load(12) })
    end)

    it('refuses images of no pixels, of more than the decoder takes, or with bad JPEG tables', function()
        local too_large = 'too large (more than 32768 pixels a side or 1 GiB of pixels)'
        local too_sparse = "too large (more pixels than the file's bytes can hold)"
        local cases = {
            { 'png', 0, 5, '0-pixel image' }, { 'png', 7, 0, '0-pixel image' },
            { 'bmp', 0, 5, '0-pixel image' }, { 'bmp', 7, 0, '0-pixel image' },
            { 'psd', 0, 5, '0-pixel image' }, { 'psd', 7, 0, '0-pixel image' },
            { 'jpg', 0, 5, '0 width' },
            { 'tga', 0, 5, 'unknown image type' }, -- not taken for a TGA at all
            -- Above 32768 on a side, or above 2^30 bytes in all, refused from the header.
            { 'png', 2 ^ 24 + 1, 1, too_large }, { 'png', 1, 2 ^ 31 - 1, too_large },
            { 'png', 65535, 65535, too_large }, { 'png', 32769, 1, too_large },
            { 'bmp', 2 ^ 24 + 1, 1, too_large }, { 'bmp', 65535, 65535, too_large }, { 'bmp', 1, 32769, too_large },
            { 'psd', 1, 2 ^ 24 + 1, too_large }, { 'psd', 65535, 65535, too_large },
            { 'tga', 65535, 65535, too_large }, { 'jpg', 65535, 65535, too_large },
            { 'tga', 32769, 1, too_large }, { 'jpg', 1, 32769, too_large },
            -- A PNG's pixels must all be there.
            { 'png', 70, 50, 'not enough pixels' },
            -- Within those limits, but more pixels than the file's bytes can encode.
            { 'png', 16384, 16384, too_sparse }, { 'bmp', 16384, 16384, too_sparse },
            { 'tga', 16384, 16384, too_sparse }, { 'psd', 16384, 16384, too_sparse },
            { 'jpg', 16384, 16384, too_sparse }, { 'tga', 7, 50, too_sparse },
        }
        for _, c in ipairs(cases) do
            local label = ('%s %d x %d'):format(c[1], c[2], c[3])
            local data = with_size[c[1]](c[2], c[3])
            assert.are.same({ nil, c[4] }, { stb_image.load_from_string(data) }, label)
            assert.are.same({ nil, c[4] }, { stb_image.load_from_string(data, 4) }, label)
        end
        -- JPEG Huffman tables that the decoder would overrun, or a scan using one never
        -- defined, are refused before decoding, from files as from strings.
        local jpeg = fixture('rgb_444.jpg')
        local dht = assert(jpeg:find('\255\196', 1, true)) + 1 -- before the length field
        local sos = assert(jpeg:find('\255\218', 1, true)) + 1
        local bad_tables = {
            { patch(jpeg, dht + 3, ('\255'):rep(16)), 'bad DHT header' },
            { patch(jpeg, sos + 4, '\51'), 'bad huffman code' }, -- first component: tables 3, 3
        }
        for i, c in ipairs(bad_tables) do
            write('bad_tables.jpg', c[1])
            assert.are.same({ nil, c[2] }, { stb_image.load('bad_tables.jpg') }, c[2])
            assert.are.same({ nil, c[2] }, { stb_image.load_from_string(c[1], i) }, c[2])
        end

        write('huge.bmp', with_size.bmp(65535, 65535))
        assert.are.same({ nil, too_large }, { stb_image.load('huge.bmp') })
        write('empty_width.psd', with_size.psd(0, 5))
        assert.are.same({ nil, '0-pixel image' }, { stb_image.load('empty_width.psd') })
    end)

    it('loads the densest PNGs zlib makes, and refuses a header claiming more than they hold', function()
        local too_sparse = "too large (more pixels than the file's bytes can hold)"
        for _, c in ipairs({ { 'densest.png', 4096 }, { 'densest_bilevel.png', 2048 } }) do
            local data = fixture(c[1])
            local pixels, w, h, n = stb_image.load(fixtures .. '/' .. c[1])
            assert.are.same({ c[2] * c[2], c[2], c[2], 1 }, { #pixels, w, h, n }, c[1])
            assert.is_nil(pixels:find('[^%z]'), c[1])
            -- Twice the rows from the same bytes: more than deflate can give.
            local taller = patch(data, 20, be(2 * c[2], 4))
            assert.are.same({ nil, too_sparse }, { stb_image.load_from_string(taller) }, c[1])
        end
    end)

    it('survives damaged files: an image of the right size, or nil and a reason', function()
        -- A fixed linear congruential sequence, the same on every run.
        local seed = 12345
        local function random(n)
            seed = (seed * 1103515245 + 12345) % 2147483648
            return seed % n
        end
        local outcomes = { decoded = 0, failed = 0 }
        local function check(label, data, req)
            local pixels, w, h, n = stb_image.load_from_string(data, req)
            -- The same every time, and the same from a file: nothing of earlier memory shows.
            assert.are.same({ pixels, w, h, n }, { stb_image.load_from_string(data, req) }, label)
            write('damaged', data)
            assert.are.same({ pixels, w, h, n }, { stb_image.load('damaged', req) }, label)
            if pixels then
                assert.are.equal(w * h * (req ~= 0 and req or n), #pixels, label)
                assert.is_true(w > 0 and h > 0 and n >= 1 and n <= 4, label)
                outcomes.decoded = outcomes.decoded + 1
            else
                assert.are.equal('string', type(w), label)
                assert.is_true(#w > 0, label)
                outcomes.failed = outcomes.failed + 1
            end
        end
        for _, case in ipairs(manifest) do
            local data = fixture(case.file)
            -- Cut short: the header, the first bytes of the data, every sixteenth of the file.
            for _, cut in ipairs({ 0, 1, 2, 4, 8, 12, 16, 24, 33, 50 }) do
                check(('%s cut to %d bytes'):format(case.file, cut), data:sub(1, cut), random(5))
            end
            for i = 1, 15 do
                local cut = math.floor(#data * i / 16)
                check(('%s cut to %d bytes'):format(case.file, cut), data:sub(1, cut), random(5))
            end
            -- Corrupted: a few random bytes replaced, anywhere.
            for i = 1, 12 do
                local damaged = data
                for _ = 1, 1 + random(4) do
                    damaged = patch(damaged, random(#damaged), string.char(random(256)))
                end
                check(('%s corrupted #%d'):format(case.file, i), damaged, random(5))
            end
        end
        assert.is_true(outcomes.failed > 100 and outcomes.decoded > 100)
        -- Files go through the same decoder. A JPEG or PNG cut short fails; the decoder
        -- fills what a PSD, BMP or TGA lacks with zeros (when what is left of the file could
        -- still hold all its pixels: here the PSD's last 100 bytes of run-length data are cut).
        for _, c in ipairs({ { 'rgb_420.jpg', false }, { 'rgb_large.png', false }, { 'rgb_rle.psd', true } }) do
            local cut = fixture(c[1]):sub(1, -101)
            write(c[1], cut)
            local results = { stb_image.load(c[1]) }
            assert.are.same({ stb_image.load_from_string(cut) }, results, c[1])
            assert.are.equal(c[2], results[1] ~= nil, c[1])
        end
    end)
end)
