-- minkit.text: strings drawn with the bitmap font atlases made at build time (minkit/fonts/:
-- DejaVu Sans and DejaVu Sans Mono, a grey PNG and a Lua table of metrics per style).
--
--   local text = require 'minkit.text'
--   local font = text.font(16)            -- or text.font(16, 'mono')
--   font:draw('Score: 10', 8, 8)          -- top-left at (8, 8), y down, white
--   local batch = text.batch(font)        -- many strings, one draw call
--   batch:add('Hello', 8, 30, 1, 0.5, 0) batch:draw() batch:clear()
--
-- A glyph is a textured quad; a string or a batch is one glDrawArrays from memory arrays
-- that the font or batch owns (filled through an FFI pointer under LuaJIT). Drawing saves and
-- restores the OpenGL state it changes.
-- ships with: fonts
local gl = require 'gl'
local memarray = require 'memarray'
local stb_image = require 'stb_image'

local byte, floor, type, tostring, error = string.byte, math.floor, type, tostring, error
local memcpy = memarray.memcpy

local text = {}

-- The styles and the files that hold them (fonts/<file>.png and fonts/<file>.lua).
text.styles = { 'sans', 'mono' }
local style_files = { sans = 'sans', mono = 'mono' }

-- The fonts folder, beside this file: minkit/fonts/ in a game's folder.
local fonts_folder
do
    local source = debug.getinfo(1, 'S').source
    local folder = source:sub(1, 1) == '@' and source:sub(2):match('^(.-)[^/\\]*$') or 'minkit/'
    fonts_folder = folder .. 'fonts/'
end
text.folder = fonts_folder

-- LuaJIT's FFI, when the host runs on LuaJIT: arrays are then filled through native pointers.
-- (rawget: a game in strict mode may make reading an undefined global an error.)
local ffi
if rawget(_G, 'jit') then
    local ok, module = pcall(require, 'ffi')
    if ok then ffi = module end
end

-- The byte order of packed colours: an RGBA colour is one 32-bit element whose bytes in memory
-- are r, g, b, a.
local little_endian
do
    local probe = memarray('GLuint', 1)
    probe[0] = 1
    little_endian = memarray('GLubyte', 4, probe:ptr())[0] == 1
end

local function clamp_byte(v)
    v = floor(v * 255 + 0.5)
    if v > 255 then return 255 elseif v >= 0 then return v end
    return 0  -- below 0, or NaN
end

local function pack_colour(r, g, b, a)
    r, g, b, a = clamp_byte(r), clamp_byte(g), clamp_byte(b), clamp_byte(a)
    if little_endian then
        return r + g * 256 + b * 65536 + a * 16777216
    end
    return a + b * 256 + g * 65536 + r * 16777216
end

-- Argument checks, numbered as the author sees them (the string is #1 of font:draw).
local function check_string(s, n, name)
    local t = type(s)
    if t == 'string' then return s end
    if t == 'number' then return tostring(s) end
    error(("bad argument #%d to '%s' (string expected, got %s)"):format(n, name, t), 3)
end

-- level: that of the caller of the method, seen from here (3 when the method calls this).
local function check_number(v, n, name, level)
    if type(v) ~= 'number' then
        error(("bad argument #%d to '%s' (number expected, got %s)"):format(n, name, type(v)), level or 3)
    end
    return v
end

-- A method called with a dot (font.draw('x', 0, 0)) gets its first argument as self.
local function check_self(self, class, kind, name)
    if getmetatable(self) ~= class then
        local t = type(self)
        error(("%s:%s: called on %s, not a %s (call it as %s:%s(...), with a colon)")
            :format(kind, name, t == 'string' and ('%q'):format(self) or t, kind, kind, name), 3)
    end
end

local function check_colour(r, g, b, a, n, name)
    if r == nil and g == nil and b == nil and a == nil then return 1, 1, 1, 1 end
    -- Seen from check_number: 2 here, 3 the method, 4 its caller.
    check_number(r, n, name, 4)
    check_number(g, n + 1, name, 4)
    check_number(b, n + 2, name, 4)
    if a == nil then return r, g, b, 1 end
    check_number(a, n + 3, name, 4)
    return r, g, b, a
end

---------------------------------------------------------------------------------------------
-- Loading the atlases

local atlases = {}  -- style -> the checked metrics table, its atlas' pixels, its texture

local function damaged(path, why)
    error(("minkit.text: damaged font metrics '%s': %s"):format(path, why), 0)
end

local function is_int(v, low, high)
    return type(v) == 'number' and v == floor(v) and v >= low and v <= high
end

-- Loads and checks fonts/<style>.lua: a damaged file raises an error naming it.
local function load_metrics(style, path)
    local chunk, err = loadfile(path)
    if not chunk then
        local f = io.open(path, 'rb')
        if not f then
            error(("minkit.text: missing font metrics '%s' (the minkit folder must hold fonts/ beside text.lua)")
                :format(path), 0)
        end
        f:close()
        damaged(path, err)
    end
    setfenv(chunk, {})
    local ok, m = pcall(chunk)
    if not ok then damaged(path, tostring(m)) end
    if type(m) ~= 'table' then damaged(path, 'it does not return a table') end
    if m.format ~= 1 then damaged(path, 'unknown format ' .. tostring(m.format)) end
    local width, height = m.width, m.height
    if not (is_int(width, 1, 16384) and is_int(height, 1, 16384)) then damaged(path, 'bad atlas size') end
    if type(m.image) ~= 'string' or not m.image:match('^[%w_.-]+$') then damaged(path, 'bad image name') end
    if not is_int(m.replacement, 0, 0x10FFFF) then damaged(path, 'bad replacement code point') end
    if type(m.sizes) ~= 'table' then damaged(path, 'no sizes') end
    local sizes = {}
    for size, sm in pairs(m.sizes) do
        if not is_int(size, 1, 1024) or type(sm) ~= 'table' then damaged(path, 'bad size ' .. tostring(size)) end
        if not (is_int(sm.ascent, -4096, 4096) and is_int(sm.descent, -4096, 4096)
                and is_int(sm.line_height, 0, 4096)) then
            damaged(path, 'bad line metrics at size ' .. size)
        end
        if type(sm.glyphs) ~= 'table' then damaged(path, 'no glyphs at size ' .. size) end
        for cp, g in pairs(sm.glyphs) do
            if not is_int(cp, 0, 0x10FFFF) or type(g) ~= 'table' then
                damaged(path, ('bad glyph %s at size %d'):format(tostring(cp), size))
            end
            local adv, xo, yo, w, h, x, y = g[1], g[2], g[3], g[4], g[5], g[6], g[7]
            if not (is_int(adv, -4096, 4096) and is_int(xo, -4096, 4096) and is_int(yo, -4096, 4096)
                    and is_int(w, 0, width) and is_int(h, 0, height)
                    and is_int(x, 0, width - w) and is_int(y, 0, height - h)) then
                damaged(path, ('bad glyph %d at size %d'):format(cp, size))
            end
        end
        if not sm.glyphs[m.replacement] then damaged(path, 'no replacement glyph at size ' .. size) end
        if sm.kerning ~= nil then
            if type(sm.kerning) ~= 'table' then damaged(path, 'bad kerning at size ' .. size) end
            for first, seconds in pairs(sm.kerning) do
                if not is_int(first, 0, 0x10FFFF) or type(seconds) ~= 'table' then
                    damaged(path, ('bad kerning of %s at size %d'):format(tostring(first), size))
                end
                for second, pixels in pairs(seconds) do
                    if not (is_int(second, 0, 0x10FFFF) and is_int(pixels, -1024, 1024)) then
                        damaged(path, ('bad kerning of %d at size %d'):format(first, size))
                    end
                end
            end
        end
        sizes[#sizes + 1] = size
    end
    if #sizes == 0 then damaged(path, 'no sizes') end
    table.sort(sizes)
    m.size_list = sizes
    return m
end

-- The atlas of a style: its metrics and its pixels (one byte of coverage a texel).
local function atlas_of(style)
    local atlas = atlases[style]
    if atlas then return atlas end
    local base = fonts_folder .. style_files[style]
    local metrics_path = base .. '.lua'
    local m = load_metrics(style, metrics_path)
    atlas = { style = style, metrics = m, image_path = fonts_folder .. m.image }
    atlases[style] = atlas
    return atlas
end

-- The atlas image's pixels, checked against the metrics.
local function atlas_pixels(atlas)
    local m, path = atlas.metrics, atlas.image_path
    local pixels, w, h = stb_image.load(path, 1)
    if not pixels then
        if w == "can't fopen" then
            error(("minkit.text: missing font atlas '%s'"):format(path), 0)
        end
        error(("minkit.text: damaged font atlas '%s': %s"):format(path, tostring(w)), 0)
    end
    if w ~= m.width or h ~= m.height then
        error(("minkit.text: damaged font atlas '%s': %d x %d pixels, its metrics say %d x %d")
            :format(path, w, h, m.width, m.height), 0)
    end
    return pixels
end

local GL_TEXTURE_2D = gl.GL_TEXTURE_2D

-- The atlas' texture in the current context, made on first use (and again for a new context,
-- whose texture names start afresh). The atlas textures are marked by their priority, so that a
-- name that a new context gave to a texture of the game's is told from the atlas'.
local texture_name = memarray('GLuint', 1)
local marker_priority = 0.375
local priority = memarray('GLfloat', 1)
local function atlas_texture(atlas)
    local tex = atlas.texture
    if tex and gl.glIsTexture(tex) then return tex end
    local pixels = atlas.pixels or atlas_pixels(atlas)
    atlas.pixels = nil
    texture_name[0] = 0
    gl.glGenTextures(1, texture_name:ptr())
    tex = texture_name[0]
    if tex == 0 then
        atlas.pixels = pixels
        -- Seen from here: 2 draw_arrays, 3 font:draw or batch:draw, 4 its caller.
        error('minkit.text: no OpenGL context to draw in: open the window first', 4)
    end
    gl.glPushAttrib(gl.GL_TEXTURE_BIT)
    gl.glPushClientAttrib(gl.GL_CLIENT_PIXEL_STORE_BIT)
    gl.glBindTexture(GL_TEXTURE_2D, tex)
    gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 1)
    gl.glPixelStorei(gl.GL_UNPACK_ROW_LENGTH, 0)
    gl.glPixelStorei(gl.GL_UNPACK_SKIP_ROWS, 0)
    gl.glPixelStorei(gl.GL_UNPACK_SKIP_PIXELS, 0)
    gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, gl.GL_LINEAR)
    gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_MAG_FILTER, gl.GL_LINEAR)
    gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_S, gl.GL_CLAMP)
    gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_T, gl.GL_CLAMP)
    gl.glTexParameterf(GL_TEXTURE_2D, gl.GL_TEXTURE_PRIORITY, marker_priority)
    gl.glTexImage2D(GL_TEXTURE_2D, 0, gl.GL_ALPHA, atlas.metrics.width, atlas.metrics.height, 0,
        gl.GL_ALPHA, gl.GL_UNSIGNED_BYTE, pixels)
    gl.glPopClientAttrib()
    gl.glPopAttrib()
    atlas.texture = tex
    return tex
end

---------------------------------------------------------------------------------------------
-- Vertex arrays: per glyph one quad, 4 vertices of x, y (float), u, v (float) and, for
-- batches, a packed RGBA colour (one 32-bit element read as 4 bytes).

-- A writable view of an array: the array itself, or under LuaJIT a native pointer to its block
-- (indices are checked here, by the capacity, before anything is written).
local function writer(array, ctype)
    if ffi then return ffi.cast(ctype, array:ptr()) end
    return array
end

local Arrays = {}
Arrays.__index = Arrays

local function new_arrays(capacity, colours)
    local self = setmetatable({ capacity = 0, count = 0, colours = colours }, Arrays)
    self:reserve(capacity)
    return self
end

-- Makes room for at least `glyphs` quads, keeping the ones written.
function Arrays:reserve(glyphs)
    if glyphs <= self.capacity then return end
    local capacity = self.capacity * 2
    if capacity < glyphs then capacity = glyphs end
    if capacity < 16 then capacity = 16 end
    local vertices = memarray('float', capacity * 8)
    local texcoords = memarray('float', capacity * 8)
    local colours = self.colours and memarray('GLuint', capacity * 4)
    local count = self.count
    if count > 0 then
        memcpy(vertices:ptr(), self.vertices:ptr(), count * 32)
        memcpy(texcoords:ptr(), self.texcoords:ptr(), count * 32)
        if colours then memcpy(colours:ptr(), self.colour_array:ptr(), count * 16) end
    end
    self.vertices, self.texcoords, self.colour_array = vertices, texcoords, colours
    self.v, self.t = writer(vertices, 'float *'), writer(texcoords, 'float *')
    self.c = colours and writer(colours, 'uint32_t *')
    self.capacity = capacity
end

---------------------------------------------------------------------------------------------
-- UTF-8

-- The code point of the sequence starting at byte i (whose value is c, at least 0x80), and the
-- index after it; a byte that starts no valid sequence is code point -1, one byte long.
local function decode(s, i, c)
    if c >= 0xC2 and c <= 0xDF then
        local c2 = byte(s, i + 1)
        if c2 and c2 >= 0x80 and c2 <= 0xBF then
            return (c - 0xC0) * 64 + (c2 - 0x80), i + 2
        end
    elseif c >= 0xE0 and c <= 0xEF then
        local c2, c3 = byte(s, i + 1, i + 2)
        if c3 and c3 >= 0x80 and c3 <= 0xBF
            and c2 >= (c == 0xE0 and 0xA0 or 0x80) and c2 <= (c == 0xED and 0x9F or 0xBF) then
            return (c - 0xE0) * 4096 + (c2 - 0x80) * 64 + (c3 - 0x80), i + 3
        end
    elseif c >= 0xF0 and c <= 0xF4 then
        local c2, c3, c4 = byte(s, i + 1, i + 3)
        if c4 and c3 >= 0x80 and c3 <= 0xBF and c4 >= 0x80 and c4 <= 0xBF
            and c2 >= (c == 0xF0 and 0x90 or 0x80) and c2 <= (c == 0xF4 and 0x8F or 0xBF) then
            return (c - 0xF0) * 262144 + (c2 - 0x80) * 4096 + (c3 - 0x80) * 64 + (c4 - 0x80), i + 4
        end
    end
    return -1, i + 1
end

---------------------------------------------------------------------------------------------
-- Fonts

local Font = {}
Font.__index = Font

local fonts = {}  -- style -> size -> font

-- Lays out s with its top-left at (x, y) into arrays a from quad a.count on. The caller has
-- reserved #s quads: no string gives more quads than bytes. Under PUC Lua, where each element
-- written is a call, a glyph's texture coordinates are copied from the font's block in one
-- call; under LuaJIT they are written through the pointer.
local function layout(font, s, x, y, a)
    local glyphs, replacement, line_height, tab = font.glyphs, font.replacement, font.line_height, font.tab
    local V, T = a.v, a.t
    local texcoords = not ffi and a.texcoords
    local ptr = texcoords and texcoords.ptr
    local n = a.count
    local pen, top = x, y
    local kerning  -- the previous glyph's, on this line
    local i, len = 1, #s
    while i <= len do
        local c = byte(s, i)
        local g
        if c < 0x80 then
            i = i + 1
            if c >= 32 then
                g = glyphs[c] or replacement
            elseif c == 10 then
                pen, top, kerning = x, top + line_height, nil
            elseif c == 9 then
                pen, kerning = x + (floor((pen - x) / tab) + 1) * tab, nil
            elseif c ~= 13 then
                g = replacement
            end
        else
            c, i = decode(s, i, c)
            g = glyphs[c] or replacement
        end
        if g then
            if kerning then pen = pen + (kerning[c] or 0) end
            kerning = g.k
            if g[9] then
                local x0, y0, x1, y1 = pen + g[2], top + g[3], pen + g[4], top + g[5]
                local k = n * 8
                V[k], V[k + 1], V[k + 2], V[k + 3] = x0, y0, x1, y0
                V[k + 4], V[k + 5], V[k + 6], V[k + 7] = x1, y1, x0, y1
                if texcoords then
                    memcpy(ptr(texcoords, k), g[10], 32)
                else
                    local u0, v0, u1, v1 = g[6], g[7], g[8], g[9]
                    T[k], T[k + 1], T[k + 2], T[k + 3] = u0, v0, u1, v0
                    T[k + 4], T[k + 5], T[k + 6], T[k + 7] = u1, v1, u0, v1
                end
                n = n + 1
            end
            pen = pen + g[1]
        end
    end
    a.count = n
end

-- Colours quads first .. a.count-1 of a batch's arrays with the packed colour. Under PUC Lua
-- the colour is copied from a strip of it kept by the batch (for its first 16 colours; others
-- are written element by element).
local max_strips = 16
local function colour_quads(batch, first, colour)
    local a = batch.arrays
    local count = a.count - first
    if count <= 0 then return end
    if ffi then
        local C = a.c
        for k = first * 4, a.count * 4 - 1 do C[k] = colour end
        return
    end
    local strips = batch.strips
    local strip = strips[colour]
    if not strip and batch.strip_count >= max_strips then
        local C = a.c
        for k = first * 4, a.count * 4 - 1 do C[k] = colour end
        return
    end
    if not strip or strip:length() < count * 4 then
        local length = count * 4
        if strip and strip:length() * 2 > length then length = strip:length() * 2 end
        if length < 256 then length = 256 end
        if not strip then batch.strip_count = batch.strip_count + 1 end
        strip = memarray('GLuint', length)
        for k = 0, length - 1 do strip[k] = colour end
        strips[colour] = strip
    end
    memcpy(a.colour_array:ptr(first * 4), strip:ptr(), count * 16)
end

-- The width of the widest line of s.
local function measure(font, s)
    local glyphs, replacement, tab = font.glyphs, font.replacement, font.tab
    local widest, pen = 0, 0
    local kerning
    local i, len = 1, #s
    while i <= len do
        local c = byte(s, i)
        local g
        if c < 0x80 then
            i = i + 1
            if c >= 32 then
                g = glyphs[c] or replacement
            elseif c == 10 then
                if pen > widest then widest = pen end
                pen, kerning = 0, nil
            elseif c == 9 then
                pen, kerning = (floor(pen / tab) + 1) * tab, nil
            elseif c ~= 13 then
                g = replacement
            end
        else
            c, i = decode(s, i, c)
            g = glyphs[c] or replacement
        end
        if g then
            if kerning then pen = pen + (kerning[c] or 0) end
            kerning = g.k
            pen = pen + g[1]
        end
    end
    if pen > widest then widest = pen end
    return widest
end

local function sizes_text(list)
    return table.concat(list, ', ')
end

--- text.font(size [, style]): the font of that pixel size and style ('sans' by default).
function text.font(size, style)
    if style == nil then style = 'sans' end
    if type(style) ~= 'string' or not style_files[style] then
        error(("bad argument #2 to 'font' (style 'sans' or 'mono' expected, got %s)")
            :format(type(style) == 'string' and ("'" .. style .. "'") or type(style)), 2)
    end
    -- A size in a string ('16', from a settings file say) is taken as the number it spells.
    if type(size) == 'string' then size = tonumber(size) or size end
    if type(size) ~= 'number' then
        error(("bad argument #1 to 'font' (number expected, got %s)"):format(type(size)), 2)
    end
    local by_size = fonts[style]
    if by_size and by_size[size] then return by_size[size] end
    -- A missing or damaged file is reported at the caller's line too.
    local loaded, atlas = pcall(atlas_of, style)
    if not loaded then error(atlas, 2) end
    local m = atlas.metrics
    local sm = m.sizes[size]
    if not sm then
        error(("minkit.text: no font of size %s: the sizes are %s"):format(size ~= size and 'nan' or tostring(size),
            sizes_text(m.size_list)), 2)
    end
    if not atlas.pixels and not atlas.texture then
        local read, pixels = pcall(atlas_pixels, atlas)
        if not read then error(pixels, 2) end
        atlas.pixels = pixels
    end
    local width, height = m.width, m.height
    local glyphs = {}
    -- Under PUC Lua each glyph's 8 texture coordinates are also kept in a block of their own
    -- (copied into the arrays in one call); g[10] is their address.
    local inked = 0
    for _, g in pairs(sm.glyphs) do
        if g[4] > 0 and g[5] > 0 then inked = inked + 1 end
    end
    local texcoord_block = not ffi and inked > 0 and memarray('float', inked * 8) or nil
    inked = 0
    for cp, g in pairs(sm.glyphs) do
        -- advance, then the quad's corners from the pen at the line's top, then its texcoords;
        -- a glyph without ink (a space) is its advance alone.
        local adv, xo, yo, w, h, x, y = g[1], g[2], g[3], g[4], g[5], g[6], g[7]
        if w > 0 and h > 0 then
            local top = sm.ascent + yo
            local u0, v0, u1, v1 = x / width, y / height, (x + w) / width, (y + h) / height
            local glyph = { adv, xo, top, xo + w, top + h, u0, v0, u1, v1 }
            if texcoord_block then
                local k = inked * 8
                for j, value in ipairs({ u0, v0, u1, v0, u1, v1, u0, v1 }) do texcoord_block[k + j - 1] = value end
                glyph[10] = texcoord_block:ptr(k)
                inked = inked + 1
            end
            glyphs[cp] = glyph
        else
            glyphs[cp] = { adv }
        end
    end
    -- g.k: the kerning of the glyph with those that may follow it (pixels by code point).
    for first, seconds in pairs(sm.kerning or {}) do
        if glyphs[first] then
            local k = {}
            for second, pixels in pairs(seconds) do k[second] = pixels end
            glyphs[first].k = k
        end
    end
    local space = glyphs[32] and glyphs[32][1] or size / 4
    local font = setmetatable({
        size = size,
        style = style,
        line_height = sm.line_height,
        ascent = sm.ascent,
        descent = sm.descent,
        glyphs = glyphs,
        texcoord_block = texcoord_block,  -- kept alive for the addresses in glyphs
        replacement = glyphs[m.replacement],
        tab = 4 * (space > 0 and space or 1),
        atlas = atlas,
        scratch = new_arrays(64, false),
        -- Strings drawn more than once keep their quads (in two generations: a string drawn in
        -- this generation or the last stays; the others go when this one fills up).
        seen = {},
        seen_count = 0,
        cache = {},
        old_cache = {},
        cached = 0,
    }, Font)
    fonts[style] = by_size or {}
    fonts[style][size] = font
    return font
end

--- font:width(s): the width in pixels of the widest line of s.
function Font:width(s)
    check_self(self, Font, 'font', 'width')
    s = check_string(s, 1, 'width')
    return measure(self, s)
end

--- font:height(s): the height in pixels of s's lines (line_height per line).
function Font:height(s)
    check_self(self, Font, 'font', 'height')
    s = check_string(s, 1, 'height')
    local lines = 1
    for _ in s:gmatch('\n') do lines = lines + 1 end
    return lines * self.line_height
end

local GL_QUADS, GL_FLOAT, GL_UNSIGNED_BYTE = gl.GL_QUADS, gl.GL_FLOAT, gl.GL_UNSIGNED_BYTE
local GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY = gl.GL_VERTEX_ARRAY, gl.GL_TEXTURE_COORD_ARRAY, gl.GL_COLOR_ARRAY
local GL_NORMAL_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY = gl.GL_NORMAL_ARRAY, gl.GL_INDEX_ARRAY, gl.GL_EDGE_FLAG_ARRAY
local saved_bits = gl.GL_ENABLE_BIT + gl.GL_COLOR_BUFFER_BIT + gl.GL_TEXTURE_BIT + gl.GL_CURRENT_BIT + gl.GL_TRANSFORM_BIT
local GL_CLIENT_VERTEX_ARRAY_BIT = gl.GL_CLIENT_VERTEX_ARRAY_BIT
local GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_BLEND =
    gl.GL_LIGHTING, gl.GL_DEPTH_TEST, gl.GL_CULL_FACE, gl.GL_ALPHA_TEST, gl.GL_BLEND
local GL_FOG, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T = gl.GL_FOG, gl.GL_TEXTURE_GEN_S, gl.GL_TEXTURE_GEN_T
local GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA = gl.GL_SRC_ALPHA, gl.GL_ONE_MINUS_SRC_ALPHA
local GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE = gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_MODULATE
local GL_MODELVIEW = gl.GL_MODELVIEW
local glPushAttrib, glPopAttrib, glPushClientAttrib, glPopClientAttrib =
    gl.glPushAttrib, gl.glPopAttrib, gl.glPushClientAttrib, gl.glPopClientAttrib
local glEnable, glDisable, glBindTexture, glTexEnvi, glBlendFunc =
    gl.glEnable, gl.glDisable, gl.glBindTexture, gl.glTexEnvi, gl.glBlendFunc
local glEnableClientState, glDisableClientState = gl.glEnableClientState, gl.glDisableClientState
local glVertexPointer, glTexCoordPointer, glColorPointer = gl.glVertexPointer, gl.glTexCoordPointer, gl.glColorPointer
local glDrawArrays, glColor4f = gl.glDrawArrays, gl.glColor4f
local glGetTexParameterfv, GL_TEXTURE_PRIORITY = gl.glGetTexParameterfv, gl.GL_TEXTURE_PRIORITY
local glMatrixMode, glGetFloatv, glLoadMatrixf, glTranslatef =
    gl.glMatrixMode, gl.glGetFloatv, gl.glLoadMatrixf, gl.glTranslatef
local GL_MODELVIEW_MATRIX = gl.GL_MODELVIEW_MATRIX
-- The modelview matrix is saved here rather than on its stack, which may be full. (Its address
-- is taken at each use: an address alone would not keep the array alive.)
local saved_matrix = memarray('GLfloat', 16)

-- Draws quads 0 .. count-1 of the arrays with the atlas, at an offset of (x, y), each quad in its
-- packed colour or all in (r, g, b, a); leaves the OpenGL state as it was.
local function draw_arrays(atlas, vertices, texcoords, colours, count, x, y, r, g, b, a)
    local tex = atlas_texture(atlas)
    glPushAttrib(saved_bits)
    glBindTexture(GL_TEXTURE_2D, tex)
    priority[0] = 0
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, priority:ptr())
    if priority[0] ~= marker_priority then
        -- The name is a texture of the game's in a new context: the atlas is made again.
        glPopAttrib()
        atlas.texture = nil
        tex = atlas_texture(atlas)
        glPushAttrib(saved_bits)
    end
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT)
    glDisable(GL_LIGHTING)
    glDisable(GL_DEPTH_TEST)
    glDisable(GL_CULL_FACE)
    glDisable(GL_ALPHA_TEST)
    glDisable(GL_FOG)
    glDisable(GL_TEXTURE_GEN_S)
    glDisable(GL_TEXTURE_GEN_T)
    glEnable(GL_TEXTURE_2D)
    glBindTexture(GL_TEXTURE_2D, tex)
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)
    glEnable(GL_BLEND)
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
    glDisableClientState(GL_NORMAL_ARRAY)
    glDisableClientState(GL_INDEX_ARRAY)
    glDisableClientState(GL_EDGE_FLAG_ARRAY)
    glEnableClientState(GL_VERTEX_ARRAY)
    glEnableClientState(GL_TEXTURE_COORD_ARRAY)
    glVertexPointer(2, GL_FLOAT, 0, vertices:ptr())
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords:ptr())
    if colours then
        glEnableClientState(GL_COLOR_ARRAY)
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours:ptr())
    else
        glDisableClientState(GL_COLOR_ARRAY)
        glColor4f(r, g, b, a)
    end
    local moved = x ~= 0 or y ~= 0
    if moved then
        glMatrixMode(GL_MODELVIEW)
        glGetFloatv(GL_MODELVIEW_MATRIX, saved_matrix:ptr())
        glTranslatef(x, y, 0)
    end
    glDrawArrays(GL_QUADS, 0, count * 4)
    if moved then glLoadMatrixf(saved_matrix:ptr()) end
    glPopClientAttrib()
    glPopAttrib()
end

local cache_generation = 1024  -- strings kept per generation and font

-- The quads of s laid out at (0, 0), kept for strings drawn again, or nil for a string seen
-- the first time.
local function cached_quads(font, s)
    local entry = font.cache[s]
    if entry then return entry end
    entry = font.old_cache[s]
    if not entry then
        if not font.seen[s] then
            if font.seen_count >= 4 * cache_generation then font.seen, font.seen_count = {}, 0 end
            font.seen[s] = true
            font.seen_count = font.seen_count + 1
            return nil
        end
        entry = new_arrays(#s, false)
        layout(font, s, 0, 0, entry)
    end
    if font.cached >= cache_generation then
        font.old_cache, font.cache, font.cached = font.cache, {}, 0
    end
    font.cache[s] = entry
    font.cached = font.cached + 1
    return entry
end

--- font:draw(s, x, y [, r, g, b, a]): draws s with its top-left at (x, y), y down, in one
--- draw call.
function Font:draw(s, x, y, r, g, b, a)
    check_self(self, Font, 'font', 'draw')
    s = check_string(s, 1, 'draw')
    check_number(x, 2, 'draw')
    check_number(y, 3, 'draw')
    r, g, b, a = check_colour(r, g, b, a, 4, 'draw')
    x, y = floor(x + 0.5), floor(y + 0.5)
    local quads = cached_quads(self, s)
    if not quads then
        quads = self.scratch
        quads.count = 0
        quads:reserve(#s)
        layout(self, s, 0, 0, quads)
    end
    if quads.count == 0 then return end
    draw_arrays(self.atlas, quads.vertices, quads.texcoords, nil, quads.count, x, y, r, g, b, a)
end

---------------------------------------------------------------------------------------------
-- Batches

local Batch = {}
Batch.__index = Batch

--- text.batch(font [, capacity]): a batch of strings of one font, drawn with one call;
--- capacity is the glyphs it holds before it grows.
function text.batch(font, capacity)
    if getmetatable(font) ~= Font then
        error(("bad argument #1 to 'batch' (font expected, got %s)"):format(type(font)), 2)
    end
    if capacity == nil then capacity = 256 end
    if type(capacity) ~= 'number' or not (capacity >= 0 and capacity <= 2 ^ 24) then
        error(("bad argument #2 to 'batch' (a glyph count from 0 to 16777216 expected, got %s)")
            :format(capacity ~= capacity and 'nan' or tostring(capacity)), 2)
    end
    return setmetatable({ font = font, arrays = new_arrays(floor(capacity), true), strips = {}, strip_count = 0 },
        Batch)
end

--- batch:add(s, x, y [, r, g, b, a]): adds s with its top-left at (x, y).
function Batch:add(s, x, y, r, g, b, a)
    check_self(self, Batch, 'batch', 'add')
    s = check_string(s, 1, 'add')
    check_number(x, 2, 'add')
    check_number(y, 3, 'add')
    r, g, b, a = check_colour(r, g, b, a, 4, 'add')
    local arrays = self.arrays
    arrays:reserve(arrays.count + #s)
    local first = arrays.count
    layout(self.font, s, floor(x + 0.5), floor(y + 0.5), arrays)
    colour_quads(self, first, pack_colour(r, g, b, a))
end

--- batch:draw(): draws everything added, in one draw call.
function Batch:draw()
    check_self(self, Batch, 'batch', 'draw')
    local arrays = self.arrays
    if arrays.count == 0 then return end
    draw_arrays(self.font.atlas, arrays.vertices, arrays.texcoords, arrays.colour_array, arrays.count, 0, 0)
end

--- batch:clear(): empties the batch (its arrays are kept for the next strings).
function Batch:clear()
    check_self(self, Batch, 'batch', 'clear')
    self.arrays.count = 0
end

--- batch:count(): the glyph quads the batch holds.
function Batch:count()
    check_self(self, Batch, 'batch', 'count')
    return self.arrays.count
end

-- text.sizes: the sizes the atlas offers, ascending (read from the sans metrics on first use).
setmetatable(text, {
    __index = function(t, key)
        if key == 'sizes' then
            local list = {}
            for i, size in ipairs(atlas_of('sans').metrics.size_list) do list[i] = size end
            rawset(t, 'sizes', list)
            return list
        end
    end,
})

return text
