-- minkit.textures: images decoded by stb_image into OpenGL textures, with mipmaps and filters.
--
--   local textures = require 'minkit.textures'
--   local tex = textures.load('hero.png', { filter = 'nearest' })
--   local feet = tex:region(0, 48, 16, 16)
--
-- A texture keeps the image's own size; OpenGL gets it unscaled where it takes sides that are no
-- powers of two (OpenGL 2.0, or the extension GL_ARB_texture_non_power_of_two), else scaled up
-- to the next powers of two. Texture coordinates are fractions of the image, so regions in the
-- image's pixels are the same either way. Every function needs a current OpenGL context (an open
-- window) and leaves the OpenGL state as it found it, the texture binding included.
local gl = require 'gl'
local glu = require 'glu'
local memarray = require 'memarray'
local stb_image = require 'stb_image'

local textures = {}

-- When true, textures are always made with sides that are powers of two, as an OpenGL 1.1
-- driver needs them; nil (the default) asks the context.
textures.power_of_two = nil

local GL_TEXTURE_2D = gl.GL_TEXTURE_2D
local GL_UNSIGNED_BYTE = gl.GL_UNSIGNED_BYTE
-- OpenGL 1.2's edge clamp, not among the 1.1 constants of the gl module.
local GL_CLAMP_TO_EDGE = 0x812F

local FORMATS = { gl.GL_LUMINANCE, gl.GL_LUMINANCE_ALPHA, gl.GL_RGB, gl.GL_RGBA }
local OPTIONS = {
    mipmaps = { [true] = true, [false] = false },
    filter = { linear = 'linear', nearest = 'nearest' },
    wrap = { clamp = 'clamp', ['repeat'] = 'repeat' },
}
local DEFAULTS = { mipmaps = true, filter = 'linear', wrap = 'clamp' }

local Texture = {}
Texture.__index = Texture

local name_buffer = memarray('GLuint', 1)
local int_buffer = memarray('GLint', 1)

local function get_integer(pname)
    int_buffer[0] = 0
    gl.glGetIntegerv(pname, int_buffer:ptr())
    return int_buffer[0]
end

local function describe(value)
    if type(value) == 'string' then return ('%q'):format(value) end
    if value ~= value then return 'nan' end -- the C library may write '-nan'
    return tostring(value)
end

-- The options table checked against OPTIONS, with the defaults filled in.
local function read_options(caller, options)
    local chosen = { mipmaps = DEFAULTS.mipmaps, filter = DEFAULTS.filter, wrap = DEFAULTS.wrap }
    if options == nil then return chosen end
    if type(options) ~= 'table' then
        error(('textures.%s: options must be a table, got %s'):format(caller, type(options)), 3)
    end
    for key, value in pairs(options) do
        local allowed = OPTIONS[key]
        if not allowed then
            error(('textures.%s: unknown option %s (mipmaps, filter, wrap)'):format(caller, describe(key)), 3)
        end
        if allowed[value] == nil then
            local names = {}
            for name in pairs(allowed) do names[#names + 1] = describe(name) end
            table.sort(names)
            error(('textures.%s: option %s is %s; it takes %s'):format(caller, key, describe(value),
                table.concat(names, ' or ')), 3)
        end
        chosen[key] = allowed[value]
    end
    return chosen
end

-- The smallest power of two at least n.
local function power_of_two(n)
    local p = 1
    while p < n do p = p * 2 end
    return p
end

-- Whether the current context takes textures whose sides are not powers of two.
local function takes_any_size()
    if textures.power_of_two then return false end
    local version = gl.glGetString(gl.GL_VERSION) or ''
    local major = tonumber(version:match('^(%d+)%.')) or 1
    if major >= 2 then return true end
    local extensions = gl.glGetString(gl.GL_EXTENSIONS) or ''
    return extensions:find('GL_ARB_texture_non_power_of_two', 1, true) ~= nil
end

local function edge_clamp()
    local version = gl.glGetString(gl.GL_VERSION) or ''
    local major, minor = version:match('^(%d+)%.(%d+)')
    major, minor = tonumber(major) or 1, tonumber(minor) or 1
    return (major > 1 or minor >= 2) and GL_CLAMP_TO_EDGE or gl.GL_CLAMP
end

-- Scales an image of width x height pixels of n components (a string or a memory array's
-- address) to new_width x new_height into a new memory array.
local function scaled(format, n, width, height, data, new_width, new_height)
    local out = memarray('GLubyte', new_width * new_height * n)
    local status = glu.gluScaleImage(format, width, height, GL_UNSIGNED_BYTE, data,
        new_width, new_height, GL_UNSIGNED_BYTE, out:ptr())
    if status ~= 0 then
        error(('scaling %d x %d to %d x %d: %s'):format(width, height, new_width, new_height,
            glu.gluErrorString(status) or status), 0)
    end
    return out
end

-- Uploads the image into the bound texture: level 0, and with mipmaps every level down to
-- 1 x 1, each made from the one before by GLU's box filter. Runs with the pixel-store state
-- set for packed rows.
local function upload(format, n, width, height, pixels, mipmaps)
    local level_width, level_height = width, height
    local data, keep = pixels, nil
    if not takes_any_size() then
        level_width, level_height = power_of_two(width), power_of_two(height)
        if level_width ~= width or level_height ~= height then
            keep = scaled(format, n, width, height, pixels, level_width, level_height)
            data = keep:ptr()
        end
    end
    local level = 0
    while true do
        gl.glTexImage2D(GL_TEXTURE_2D, level, format, level_width, level_height, 0, format,
            GL_UNSIGNED_BYTE, data)
        int_buffer[0] = 0
        gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, gl.GL_TEXTURE_WIDTH, int_buffer:ptr())
        if int_buffer[0] ~= level_width then
            error(('OpenGL refused a texture level of %d x %d pixels (out of memory?)'):format(
                level_width, level_height), 0)
        end
        if not mipmaps or (level_width == 1 and level_height == 1) then break end
        local next_width, next_height = math.max(1, math.floor(level_width / 2)),
            math.max(1, math.floor(level_height / 2))
        keep = scaled(format, n, level_width, level_height, data, next_width, next_height)
        data = keep:ptr()
        level, level_width, level_height = level + 1, next_width, next_height
    end
    return level
end

-- A new texture from pixels (a string or an address) of width x height x n bytes, rows from the
-- top. name says where it came from, in messages.
local function make(caller, name, width, height, pixels, n, options)
    local largest = get_integer(gl.GL_MAX_TEXTURE_SIZE)
    if largest <= 0 then
        error(('textures.%s: %s: no OpenGL context (open a window first)'):format(caller, name), 3)
    end
    if width > largest or height > largest then
        error(('textures.%s: %s is %d x %d pixels, more than this OpenGL takes (%d a side)'):format(
            caller, caller == 'load' and name or 'the image', width, height, largest), 3)
    end
    name_buffer[0] = 0
    gl.glGenTextures(1, name_buffer:ptr())
    local id = name_buffer[0]
    if id == 0 then
        error(('textures.%s: %s: OpenGL gave no texture name (no current context?)'):format(caller, name), 3)
    end
    local format = FORMATS[n]
    gl.glPushAttrib(gl.GL_TEXTURE_BIT)
    gl.glPushClientAttrib(gl.GL_CLIENT_PIXEL_STORE_BIT)
    local ok, levels = pcall(function()
        for _, pname in ipairs({ gl.GL_UNPACK_ROW_LENGTH, gl.GL_UNPACK_SKIP_ROWS, gl.GL_UNPACK_SKIP_PIXELS,
            gl.GL_UNPACK_SWAP_BYTES, gl.GL_UNPACK_LSB_FIRST, gl.GL_PACK_ROW_LENGTH, gl.GL_PACK_SKIP_ROWS,
            gl.GL_PACK_SKIP_PIXELS, gl.GL_PACK_SWAP_BYTES, gl.GL_PACK_LSB_FIRST }) do
            gl.glPixelStorei(pname, 0)
        end
        gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 1)
        gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 1)
        gl.glBindTexture(GL_TEXTURE_2D, id)
        local linear = options.filter == 'linear'
        local min_filter
        if options.mipmaps then
            min_filter = linear and gl.GL_LINEAR_MIPMAP_LINEAR or gl.GL_NEAREST_MIPMAP_NEAREST
        else
            min_filter = linear and gl.GL_LINEAR or gl.GL_NEAREST
        end
        gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, min_filter)
        gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_MAG_FILTER, linear and gl.GL_LINEAR or gl.GL_NEAREST)
        local wrap = options.wrap == 'repeat' and gl.GL_REPEAT or edge_clamp()
        gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_S, wrap)
        gl.glTexParameteri(GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_T, wrap)
        return upload(format, n, width, height, pixels, options.mipmaps)
    end)
    gl.glPopClientAttrib()
    gl.glPopAttrib()
    if not ok then
        name_buffer[0] = id
        gl.glDeleteTextures(1, name_buffer:ptr())
        error(('textures.%s: %s: %s'):format(caller, name, tostring(levels)), 3)
    end
    local texture = setmetatable({ id = id, width = width, height = height, components = n,
        levels = levels + 1, name = name, options = options }, Texture)
    texture.whole = { texture = texture, x = 0, y = 0, w = width, h = height, u0 = 0, v0 = 0, u1 = 1, v1 = 1 }
    return texture
end

-- textures.load(path [, options]): the image file at path (PNG, JPEG, BMP, TGA, PSD).
function textures.load(path, options)
    if type(path) ~= 'string' then
        error(('textures.load: the path must be a string, got %s'):format(type(path)), 2)
    end
    options = read_options('load', options)
    local pixels, width, height, n = stb_image.load(path)
    if not pixels then
        error(('textures.load: cannot load %q: %s'):format(path, tostring(width)), 2)
    end
    local texture = make('load', ('%q'):format(path), width, height, pixels, n, options)
    return texture
end

-- textures.from_string(data [, options]): an encoded image held in a string.
function textures.from_string(data, options)
    if type(data) ~= 'string' then
        error(('textures.from_string: the image must be a string, got %s'):format(type(data)), 2)
    end
    options = read_options('from_string', options)
    local pixels, width, height, n = stb_image.load_from_string(data)
    if not pixels then
        error(('textures.from_string: cannot decode the image (%d bytes): %s'):format(#data, tostring(width)), 2)
    end
    local texture = make('from_string', ('an image of %d bytes'):format(#data), width, height, pixels, n, options)
    return texture
end

local function is_count(value)
    return type(value) == 'number' and value >= 1 and value % 1 == 0 and value < 2 ^ 31
end

-- textures.from_pixels(width, height, pixels, components [, options]): raw 8-bit pixels, rows
-- from the top, as stb_image gives them.
function textures.from_pixels(width, height, pixels, components, options)
    if not is_count(width) or not is_count(height) then
        error(('textures.from_pixels: width and height must be whole numbers of at least 1, got %s and %s'):format(
            describe(width), describe(height)), 2)
    end
    if components ~= 1 and components ~= 2 and components ~= 3 and components ~= 4 then
        error(('textures.from_pixels: components must be 1, 2, 3 or 4, got %s'):format(describe(components)), 2)
    end
    if type(pixels) ~= 'string' then
        error(('textures.from_pixels: pixels must be a string, got %s'):format(type(pixels)), 2)
    end
    local size = width * height * components
    if #pixels ~= size then
        error(('textures.from_pixels: pixels hold %d bytes; %d x %d pixels of %d components take %d'):format(
            #pixels, width, height, components, size), 2)
    end
    options = read_options('from_pixels', options)
    local texture = make('from_pixels', ('pixels of %d x %d'):format(width, height), width, height, pixels,
        components, options)
    return texture
end

local function check_live(texture, method)
    if getmetatable(texture) ~= Texture then
        error(('texture:%s: called on %s, not a texture (use tex:%s(), with a colon)'):format(
            method, describe(texture), method), 3)
    end
    if texture.id == 0 then
        error(('texture:%s: the texture made from %s was freed'):format(method, texture.name), 3)
    end
end

-- Binds the texture to GL_TEXTURE_2D.
function Texture:bind()
    check_live(self, 'bind')
    gl.glBindTexture(GL_TEXTURE_2D, self.id)
end

-- Deletes the OpenGL texture. Calling it again does nothing; anything else on a freed texture
-- is an error. Its id becomes 0.
function Texture:free()
    if getmetatable(self) ~= Texture then check_live(self, 'free') end
    if self.id == 0 then return end
    name_buffer[0] = self.id
    gl.glDeleteTextures(1, name_buffer:ptr())
    self.id = 0
end

-- A sub-rectangle of the image in pixels, x and y from its top-left corner: what a sprite
-- batch draws of the texture.
function Texture:region(x, y, w, h)
    check_live(self, 'region')
    for i, value in ipairs({ x, y, w, h }) do
        if type(value) ~= 'number' or value ~= value or value == math.huge or value == -math.huge then
            error(('texture:region: %s must be a finite number, got %s'):format(({ 'x', 'y', 'w', 'h' })[i],
                describe(value)), 2)
        end
    end
    if w <= 0 or h <= 0 then
        error(('texture:region: the size must be positive, not %s x %s'):format(w, h), 2)
    end
    if x < 0 or y < 0 or x + w > self.width or y + h > self.height then
        error(('texture:region: %s x %s at (%s, %s) is not inside the %d x %d image of %s'):format(
            w, h, x, y, self.width, self.height, self.name), 2)
    end
    return { texture = self, x = x, y = y, w = w, h = h,
        u0 = x / self.width, v0 = y / self.height, u1 = (x + w) / self.width, v1 = (y + h) / self.height }
end

function Texture:__tostring()
    if self.id == 0 then return ('texture (freed) made from %s'):format(self.name) end
    return ('texture %d: %d x %d, made from %s'):format(self.id, self.width, self.height, self.name)
end

-- Whether value is a texture made by this module.
function textures.is_texture(value)
    return getmetatable(value) == Texture
end

return textures
