-- minkit.text in a window: strings drawn where they are said to be and as wide as width()
-- says, colours, batches in one draw call, the replacement glyph, the OpenGL state left as it
-- was, and the errors for bad arguments and for missing or damaged font files.
require 'glfw'
local gl = require 'gl'
local memarray = require 'memarray'
local text = require 'minkit.text'
local message_of, error_of = require('test_errors').message_of, require('test_errors').error_of

local W, H = 320, 240

-- The window's pixels, RGB, top row first, as one string.
local function screen()
    local pixels = memarray('GLubyte', W * H * 3)
    gl.glReadBuffer(gl.GL_BACK)
    gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 1)
    gl.glReadPixels(0, 0, W, H, gl.GL_RGB, gl.GL_UNSIGNED_BYTE, pixels:ptr())
    local s, rows = pixels:to_str(), {}
    for row = H - 1, 0, -1 do rows[#rows + 1] = s:sub(row * W * 3 + 1, (row + 1) * W * 3) end
    return table.concat(rows)
end

-- The box (x0, y0, x1, y1, inclusive, y down) of the pixels that are not black, or nil.
local function lit_box(pixels)
    local x0, y0, x1, y1
    for y = 0, H - 1 do
        local row = pixels:sub(y * W * 3 + 1, (y + 1) * W * 3)
        local first = row:find('[^%z]')
        if first then
            local last = #row - row:reverse():find('[^%z]') + 1
            local fx, lx = math.floor((first - 1) / 3), math.floor((last - 1) / 3)
            if not x0 or fx < x0 then x0 = fx end
            if not x1 or lx > x1 then x1 = lx end
            y0 = y0 or y
            y1 = y
        end
    end
    if x0 then return { x0, y0, x1, y1 } end
end

local function clear()
    gl.glClearColor(0, 0, 0, 0)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
end

-- Raises unless two screens are the same (without printing their bytes).
local function same_pixels(a, b, what)
    assert(a == b, 'the pixels differ: ' .. tostring(what))
end

-- Draws with draw() on a cleared window in pixel coordinates, and returns the pixels.
local function drawn(draw)
    clear()
    draw()
    return screen()
end

local function copy_file(from, to)
    local f = assert(io.open(from, 'rb'))
    local bytes = f:read('*a')
    f:close()
    f = assert(io.open(to, 'wb'))
    f:write(bytes)
    f:close()
    return bytes
end

local function open_window()
    assert.are.equal(1, glfw.OpenWindow(W, H, 8, 8, 8, 8, 0, 0, glfw.WINDOW))
    gl.glViewport(0, 0, W, H)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glOrtho(0, W, H, 0, -1, 1)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()
end

describe('minkit.text', function()
    setup(function()
        assert.are.equal(1, glfw.Init())
        open_window()
    end)

    teardown(function()
        glfw.CloseWindow()
    end)

    it('offers its sizes in ascending order, in two styles', function()
        assert.are.same({ 12, 14, 16, 20, 24, 32, 48 }, text.sizes)
        assert.are.same({ 'sans', 'mono' }, text.styles)
        for _, style in ipairs(text.styles) do
            for _, size in ipairs(text.sizes) do
                local font = text.font(size, style)
                assert.are.equal(size, font.size)
                assert.is_true(font.line_height >= size and font.line_height <= size * 1.5)
                assert.is_true(font.ascent > size / 2 and font.ascent < font.line_height)
            end
        end
        assert.are.equal(text.font(16), text.font(16, 'sans'))
        local mono = text.font(20, 'mono')
        assert.are.equal(mono:width('iiii'), mono:width('MMMM'))
        assert.are_not.equal(text.font(20):width('iiii'), text.font(20):width('MMMM'))
        -- Sans is kerned (T and o closer than their advances), on one line only; mono is not.
        local sans = text.font(20)
        assert.is_true(sans:width('To') < sans:width('T') + sans:width('o'))
        assert.are.equal(sans:width('T') + sans:width('o'), sans:width('T\no') + sans:width('o'))
        assert.are.equal(mono:width('T') + mono:width('o'), mono:width('To'))
    end)

    it('draws a string with its top-left where it is put, as wide as width() says, nothing elsewhere', function()
        local cases = {
            { 'sans', 16, 'Hello, World', 10, 20, 1 },
            { 'sans', 12, 'tiny text', 0, 0, 1 },
            { 'mono', 24, 'MONO', 100.4, 50.6, 1 },
            { 'sans', 20, 'two\nlines, the longer one', 30, 100, 2 },
            { 'sans', 48, 'Big', 200, 170, 1 },
        }
        for _, case in ipairs(cases) do
            local style, size, s, x, y, lines = unpack(case)
            local font = text.font(size, style)
            local box = lit_box(drawn(function() font:draw(s, x, y) end))
            local what = ('%s %d %q'):format(style, size, s)
            assert.is_truthy(box, what)
            local x0, y0, x1, y1 = unpack(box)
            local left, top = math.floor(x + 0.5), math.floor(y + 0.5)
            local width = font:width(s)
            assert.is_true(x0 >= left and x0 <= left + size / 8, what .. ': left ' .. x0)
            assert.is_true(x1 < left + width and x1 >= left + width - 4, what .. ': right ' .. x1 .. ', width ' .. width)
            assert.is_true(y0 >= top and y0 <= top + font.ascent - size / 2, what .. ': top ' .. y0)
            assert.is_true(y1 < top + lines * font.line_height and y1 > top + (lines - 1) * font.line_height + font.ascent - 2,
                what .. ': bottom ' .. y1)
        end
        -- Lines are measured apart: the width is the widest line's.
        local font = text.font(16)
        assert.are.equal(font:width('abcdef'), font:width('ab\nabcdef\nabc'))
        assert.are.equal(0, font:width(''))
        assert.are.equal(font:width('12.5'), font:width(12.5))
        assert.is_nil(lit_box(drawn(function() font:draw('', 10, 10); font:draw(' \n \t', 10, 10) end)))
        -- A position between pixels is rounded to the nearest: glyphs stay on the pixel grid.
        same_pixels(drawn(function() font:draw('Grid', 10, 10) end), drawn(function() font:draw('Grid', 10.4, 9.6) end))
    end)

    it('draws in the colour given, blended over what is there', function()
        local font = text.font(32)
        local full = drawn(function() font:draw('MW', 10, 10, 1, 0, 0) end)
        local half = drawn(function() font:draw('MW', 10, 10, 0, 1, 0, 0.5) end)
        local max_r, max_g = 0, 0
        for i = 1, #full, 3 do
            local r, g, b = full:byte(i, i + 2)
            assert.is_true(g == 0 and b == 0)
            if r > max_r then max_r = r end
            local r2, g2, b2 = half:byte(i, i + 2)
            assert.is_true(r2 == 0 and b2 == 0)
            if g2 > max_g then max_g = g2 end
        end
        assert.are.equal(255, max_r)
        assert.is_true(max_g >= 126 and max_g <= 129, tostring(max_g))
    end)

    it('draws a string, and a batch of strings in their colours, with one glDrawArrays', function()
        -- A fresh copy of the module whose gl.glDrawArrays is counted.
        local calls, glDrawArrays = 0, gl.glDrawArrays
        gl.glDrawArrays = function(...)
            calls = calls + 1
            return glDrawArrays(...)
        end
        package.loaded['minkit.text'] = nil
        local ok, counted = pcall(require, 'minkit.text')
        gl.glDrawArrays = glDrawArrays
        package.loaded['minkit.text'] = text
        assert(ok, counted)

        local font = counted.font(16)
        -- Drawn the first time, the second (when its quads are kept) and after: the same pixels.
        local first = drawn(function() font:draw('Kept and drawn again', 5, 5) end)
        assert.are.equal(1, calls)
        for _ = 1, 3 do
            same_pixels(first, drawn(function() font:draw('Kept and drawn again', 5, 5) end))
        end
        assert.are.equal(4, calls)
        same_pixels(first, drawn(function() text.font(16):draw('Kept and drawn again', 5, 5) end))
        -- Thousands of other strings drawn twice (the kept quads change generations): the same.
        clear()
        for i = 1, 2500 do
            font:draw('other ' .. i, 0, 0)
            font:draw('other ' .. i, 0, 0)
            if i % 500 == 0 then font:draw('Kept and drawn again', 5, 5) end
        end
        same_pixels(first, drawn(function() font:draw('Kept and drawn again', 5, 5) end))

        calls = 0
        local batch = counted.batch(font, 4)
        local long = ('0123456789'):rep(3)
        batch:add('red', 10, 10, 1, 0, 0)
        batch:add('green', 10, 50, 0, 1, 0)
        batch:add(long, 10, 90, 0, 0, 1)
        local pixels = drawn(function() batch:draw() end)
        assert.are.equal(1, calls)
        assert.are.equal(3 + 5 + 30, batch:count())
        -- Each string in its own colour, the long one (beyond the first capacity) whole.
        local function channel_box(channel)
            local only = pixels:gsub('(.)(.)(.)', function(r, g, b)
                local c = ({ r, g, b })[channel]
                return '\0\0' .. c
            end)
            return lit_box(only)
        end
        local red, green, blue = channel_box(1), channel_box(2), channel_box(3)
        assert.is_true(red[2] >= 10 and red[4] < 10 + font.line_height)
        assert.is_true(green[2] >= 50 and green[4] < 50 + font.line_height)
        assert.is_true(blue[2] >= 90 and blue[4] < 90 + font.line_height)
        assert.is_true(blue[3] >= 10 + font:width(long) - 4 and blue[3] < 10 + font:width(long))
        -- The batch draws what font:draw draws.
        batch:clear()
        assert.are.equal(0, batch:count())
        assert.is_nil(lit_box(drawn(function() batch:draw() end)))
        batch:add('Kept and drawn again', 5, 5)
        same_pixels(first, drawn(function() batch:draw() end))
        assert.are.equal(2, calls)

        -- Many colours in one batch, each glyph in its own.
        batch:clear()
        for i = 1, 20 do batch:add('M', (i - 1) * 15, 100, i / 20, 1 - i / 20, 0) end
        pixels = drawn(function() batch:draw() end)
        for i = 1, 20 do
            local max_r, max_g = 0, 0
            for y = 100, 100 + font.line_height - 1 do
                for x = (i - 1) * 15, i * 15 - 1 do
                    local r, g = pixels:byte(y * W * 3 + x * 3 + 1, y * W * 3 + x * 3 + 2)
                    if r > max_r then max_r, max_g = r, g end
                end
            end
            assert.is_true(math.abs(max_r - 255 * i / 20) <= 1 and math.abs(max_g - 255 * (1 - i / 20)) <= 1,
                ('glyph %d: %d, %d'):format(i, max_r, max_g))
        end
    end)

    it('draws the replacement glyph for a code point the atlas lacks, and for each byte that is not UTF-8', function()
        local font = text.font(20)
        local R = '\239\191\189'  -- U+FFFD
        local cases = {
            { '\1', 1 },                    -- a control character
            { '\228\184\173', 1 },          -- U+4E2D, not in the atlas
            { '\240\159\152\128', 1 },      -- U+1F600, not in the atlas
            { '\255', 1 },                  -- never in UTF-8
            { '\128', 1 },                  -- a continuation byte alone
            { '\192\128', 2 },              -- an overlong NUL
            { '\224\128\128', 3 },          -- an overlong three-byte sequence
            { '\237\160\128', 3 },          -- a surrogate
            { '\244\144\128\128', 4 },      -- beyond U+10FFFF
            { '\226\130', 2 },              -- a three-byte sequence cut short
        }
        for _, case in ipairs(cases) do
            local s, n = case[1], case[2]
            local what = ('%q'):format(s)
            assert.are.equal(font:width(R:rep(n)), font:width(s), what)
            same_pixels(drawn(function() font:draw(R:rep(n), 10, 10) end),
                drawn(function() font:draw(s, 10, 10) end), what)
            assert.are.equal(font:width('a' .. R:rep(n) .. 'b'), font:width('a' .. s .. 'b'), what)
        end
        -- What the atlas has is not replaced: Latin-1 and the typographic marks.
        for _, s in ipairs({ 'é', 'ÿ', '€', '—', '…', '“' }) do
            assert(drawn(function() font:draw(R, 10, 10) end) ~= drawn(function() font:draw(s, 10, 10) end), s)
        end
    end)

    it('leaves the OpenGL state as it found it', function()
        local names = memarray('GLuint', 1)
        gl.glGenTextures(1, names:ptr())
        gl.glBindTexture(gl.GL_TEXTURE_2D, names[0])
        gl.glColor4f(0.25, 0.5, 0.75, 1)
        gl.glMatrixMode(gl.GL_PROJECTION)
        gl.glEnable(gl.GL_DEPTH_TEST)
        gl.glBlendFunc(gl.GL_ONE, gl.GL_ZERO)
        -- Fog and generated texture coordinates on: the text is drawn as without them.
        local font = text.font(14)
        local plain = drawn(function() font:draw('state', 1, 1) end)
        gl.glFogi(gl.GL_FOG_MODE, gl.GL_LINEAR)  -- all fog (black) at z = 0
        gl.glFogf(gl.GL_FOG_START, 1)
        gl.glFogf(gl.GL_FOG_END, 0)
        gl.glEnable(gl.GL_FOG)
        gl.glEnable(gl.GL_TEXTURE_GEN_S)
        same_pixels(plain, drawn(function() font:draw('state', 1, 1) end))
        assert.is_true(gl.glIsEnabled(gl.GL_FOG) and gl.glIsEnabled(gl.GL_TEXTURE_GEN_S))
        gl.glDisable(gl.GL_FOG)
        gl.glDisable(gl.GL_TEXTURE_GEN_S)
        gl.glFogi(gl.GL_FOG_MODE, gl.GL_EXP)
        font:draw('state', 1, 1)
        local batch = text.batch(font)
        batch:add('state', 1, 1, 1, 0, 0)
        batch:draw()
        local value = memarray('GLint', 4)
        local function get(pname)
            gl.glGetIntegerv(pname, value:ptr())
            return value[0]
        end
        local colour = memarray('GLfloat', 4)
        gl.glGetFloatv(gl.GL_CURRENT_COLOR, colour:ptr())
        assert.are.same({ 0.25, 0.5, 0.75, 1 }, { colour[0], colour[1], colour[2], colour[3] })
        assert.are.equal(names[0], get(gl.GL_TEXTURE_BINDING_2D))
        assert.are.equal(gl.GL_PROJECTION, get(gl.GL_MATRIX_MODE))
        assert.are.equal(gl.GL_ONE, get(gl.GL_BLEND_SRC))
        assert.is_true(gl.glIsEnabled(gl.GL_DEPTH_TEST))
        for _, cap in ipairs({ 'GL_TEXTURE_2D', 'GL_BLEND', 'GL_VERTEX_ARRAY', 'GL_TEXTURE_COORD_ARRAY', 'GL_COLOR_ARRAY' }) do
            assert.is_false(gl.glIsEnabled(gl[cap]), cap)
        end
        local matrix = memarray('GLfloat', 16)
        gl.glGetFloatv(gl.GL_MODELVIEW_MATRIX, matrix:ptr())
        for i = 0, 15 do assert.are.equal(i % 5 == 0 and 1 or 0, matrix[i]) end
        -- The modelview stack full (32 deep in OpenGL 1.1 at least): drawing neither needs nor
        -- changes it.
        local depth = memarray('GLint', 1)
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glPushMatrix()
        gl.glTranslatef(0.5, 0.25, 0)
        gl.glGetIntegerv(gl.GL_MAX_MODELVIEW_STACK_DEPTH, depth:ptr())
        local pushed = 1
        for _ = 2, depth[0] - 1 do gl.glPushMatrix() pushed = pushed + 1 end
        local before = memarray('GLfloat', 16)
        gl.glGetFloatv(gl.GL_MODELVIEW_MATRIX, before:ptr())
        font:draw('full stack', 3, 3)
        gl.glGetFloatv(gl.GL_MODELVIEW_MATRIX, matrix:ptr())
        assert.are.equal(before:to_str(), matrix:to_str())
        assert.are.equal(0, gl.glGetError())
        for _ = 1, pushed do gl.glPopMatrix() end
        gl.glGetFloatv(gl.GL_MODELVIEW_MATRIX, matrix:ptr())
        for i = 0, 15 do assert.are.equal(i % 5 == 0 and 1 or 0, matrix[i]) end
        gl.glMatrixMode(gl.GL_PROJECTION)
        assert.are.equal(0, gl.glGetError())
        gl.glDisable(gl.GL_DEPTH_TEST)
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glBindTexture(gl.GL_TEXTURE_2D, 0)
        gl.glDeleteTextures(1, names:ptr())
    end)

    it('refuses bad arguments with a message that names them', function()
        local font = text.font(16)
        local batch = text.batch(font)
        local cases = {
            { function() text.font(13) end, 'minkit.text: no font of size 13: the sizes are 12, 14, 16, 20, 24, 32, 48' },
            { function() text.font(16, 'serif') end, "bad argument #2 to 'font' (style 'sans' or 'mono' expected, got 'serif')" },
            { function() text.font('big') end, "bad argument #1 to 'font' (number expected, got string)" },
            { function() text.font(0 / 0) end, 'minkit.text: no font of size nan: the sizes are 12, 14, 16, 20, 24, 32, 48' },
            { function() font.draw('x', 0, 0) end,
                'font:draw: called on "x", not a font (call it as font:draw(...), with a colon)' },
            { function() font.width('x') end, 'font:width: called on "x", not a font (call it as font:width(...), with a colon)' },
            { function() font.height() end, 'font:height: called on nil, not a font (call it as font:height(...), with a colon)' },
            { function() batch.add('x', 0, 0) end, 'batch:add: called on "x", not a batch (call it as batch:add(...), with a colon)' },
            { function() batch.draw() end, 'batch:draw: called on nil, not a batch (call it as batch:draw(...), with a colon)' },
            { function() batch.clear(font) end, 'batch:clear: called on table, not a batch (call it as batch:clear(...), with a colon)' },
            { function() text.batch(font, 0 / 0) end, "bad argument #2 to 'batch' (a glyph count from 0 to 16777216 expected, got nan)" },
            { function() font:draw({}, 0, 0) end, "bad argument #1 to 'draw' (string expected, got table)" },
            { function() font:draw('x', nil, 0) end, "bad argument #2 to 'draw' (number expected, got nil)" },
            { function() font:draw('x', 0, 0, 1) end, "bad argument #5 to 'draw' (number expected, got nil)" },
            { function() font:width(nil) end, "bad argument #1 to 'width' (string expected, got nil)" },
            { function() text.batch('font') end, "bad argument #1 to 'batch' (font expected, got string)" },
            { function() text.batch(font, -1) end, "bad argument #2 to 'batch' (a glyph count from 0 to 16777216 expected, got -1)" },
            { function() batch:add(true, 0, 0) end, "bad argument #1 to 'add' (string expected, got boolean)" },
            { function() batch:add('x', 0, 0, 1, 1, 1, 'a') end, "bad argument #7 to 'add' (number expected, got string)" },
        }
        for i, case in ipairs(cases) do
            -- At the caller's line: the game's, not the library's.
            local message = error_of(case[1])
            assert.is_truthy(message and message:find('^[^:]*text_test%.lua:%d+: '), 'case ' .. i .. ': ' .. tostring(message))
            assert.are.equal(case[2], message_of(case[1]), 'case ' .. i)
        end
        assert.are.equal(0, batch:count())
        -- A size in a string is the number it spells.
        assert.are.equal(font, text.font('16'))
        assert.are.equal(text.font(12, 'mono'), text.font(' 12', 'mono'))
    end)

    it('refuses to draw with no window open, at the caller\'s line', function()
        local font = text.font(16)
        local batch = text.batch(text.font(12, 'mono'))
        batch:add('x', 0, 0)
        glfw.CloseWindow()
        for _, draw in ipairs({ function() font:draw('Shut', 0, 0) end, function() batch:draw() end }) do
            local message = error_of(draw)
            assert.is_truthy(message and message:find(
                '^[^:]*text_test%.lua:%d+: minkit%.text: no OpenGL context to draw in: open the window first$'),
                tostring(message))
        end
        open_window()
        local before = drawn(function() font:draw('Open', 10, 10) end)
        assert.is_truthy(lit_box(before))
    end)

    it('names the file when the fonts folder is missing a file or holds a damaged one', function()
        local dir = os.tmpname()
        os.remove(dir)
        local minkit = dir .. '/minkit'
        assert.is_true(os.execute(('mkdir -p %q'):format(minkit .. '/fonts')) == 0)
        local source = copy_file('minkit/text.lua', minkit .. '/text.lua')
        assert.is_truthy(source)
        local metrics = minkit .. '/fonts/sans.lua'
        local atlas = minkit .. '/fonts/sans.png'
        local cases = {
            { metrics, nil, "minkit.text: missing font metrics '" .. metrics .. "'" },
            { metrics, 'return {', "minkit.text: damaged font metrics '" .. metrics .. "'" },
            { metrics, 'return 5', "minkit.text: damaged font metrics '" .. metrics .. "': it does not return a table" },
            { metrics, 'os.exit(3)', "minkit.text: damaged font metrics '" .. metrics .. "'" },
            { metrics, function(s) return (s:gsub('%[65%] = {[^}]*}', '[65] = { 10, 0, -9, 8, 9, 1020, 0 }', 1)) end,
                "minkit.text: damaged font metrics '" .. metrics .. "': bad glyph 65 at size 12" },
            { metrics, function(s) return (s:gsub('%[65533%] = {[^}]*},', '', 1)) end,
                "minkit.text: damaged font metrics '" .. metrics .. "': no replacement glyph at size 12" },
            { metrics, function(s) return (s:gsub('kerning = {', 'kerning = { [12345] = { [89] = "-1" },', 1)) end,
                "minkit.text: damaged font metrics '" .. metrics .. "': bad kerning of 12345 at size 12" },
            { atlas, nil, "minkit.text: missing font atlas '" .. atlas .. "'" },
            { atlas, function(s) return s:sub(1, 100) end, "minkit.text: damaged font atlas '" .. atlas .. "'" },
            { atlas, 'not a png', "minkit.text: damaged font atlas '" .. atlas .. "': unknown image type" },
        }
        for i, case in ipairs(cases) do
            local path, damage, expected = case[1], case[2], case[3]
            local good_metrics = copy_file('minkit/fonts/sans.lua', metrics)
            local good_atlas = copy_file('minkit/fonts/sans.png', atlas)
            local original = path == metrics and good_metrics or good_atlas
            if damage == nil then
                os.remove(path)
            else
                local f = assert(io.open(path, 'wb'))
                f:write(type(damage) == 'function' and damage(original) or damage)
                f:close()
            end
            local copy = assert(loadfile(minkit .. '/text.lua'))()
            local message = message_of(function() copy.font(12) end)
            assert.is_truthy(message and message:find(expected, 1, true),
                ('case %d: %s'):format(i, tostring(message)))
        end
        -- Whole again, the copy finds its fonts beside it.
        copy_file('minkit/fonts/sans.lua', metrics)
        copy_file('minkit/fonts/sans.png', atlas)
        local copy = assert(loadfile(minkit .. '/text.lua'))()
        assert.are.equal(minkit .. '/fonts/', copy.folder)
        assert.are.equal(12, copy.font(12).size)
        os.execute(('rm -rf %q'):format(dir))
    end)

    it('draws in a window opened after another was closed (its texture is made again)', function()
        local font = text.font(16)
        local before = drawn(function() font:draw('Again', 10, 10) end)
        assert.is_truthy(lit_box(before))
        glfw.CloseWindow()
        open_window()
        same_pixels(before, drawn(function() font:draw('Again', 10, 10) end))
        -- Also when the game's first texture in the new window took the atlas' old name.
        glfw.CloseWindow()
        open_window()
        local names = memarray('GLuint', 1)
        gl.glGenTextures(1, names:ptr())
        gl.glBindTexture(gl.GL_TEXTURE_2D, names[0])
        gl.glTexImage2D(gl.GL_TEXTURE_2D, 0, gl.GL_ALPHA, 1, 1, 0, gl.GL_ALPHA, gl.GL_UNSIGNED_BYTE, '\255')
        same_pixels(before, drawn(function() font:draw('Again', 10, 10) end))
        local bound = memarray('GLint', 1)
        gl.glGetIntegerv(gl.GL_TEXTURE_BINDING_2D, bound:ptr())
        assert.are.equal(names[0], bound[0])
    end)
end)
