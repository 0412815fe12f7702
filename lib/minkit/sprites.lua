-- minkit.sprites: sprite batches, many textured quads of one texture drawn with one glDrawArrays.
--
--   local sprites = require 'minkit.sprites'
--   local batch = sprites.batch(atlas, 1000)
--   batch:clear()
--   batch:add(hero, x, y, angle, 2, 2, 8, 8)   -- region, position, rotation, scale, origin
--   batch:draw()
--
-- A batch holds its quads in one memory array, four vertices a sprite, each vertex x, y, u, v as
-- floats and its colour as four bytes (20 bytes): OpenGL 1.1 client arrays read it in place. Under
-- minlua-jit the array is written through FFI pointers cast from its address (the batch checks
-- every index against its capacity itself, and casts again whenever the array is replaced), under
-- minlua through the array's own elements, skipping what a sprite's place already holds; both
-- leave the same bytes.
local gl = require 'gl'
local memarray = require 'memarray'
local textures = require 'minkit.textures'

local sprites = {}

local ffi
do
    local ok, module = pcall(require, 'ffi')
    if ok then ffi = module end
end

local sin, cos = math.sin, math.cos
local error, type, tostring = error, type, tostring

-- Floats of a sprite: four vertices of five 4-byte slots (x, y, u, v, colour).
local SLOTS = 20
local STRIDE = 20
local LARGEST = 2 ^ 24

-- Byte order: the colour slot is written as one 32-bit integer whose bytes must lie in memory
-- as red, green, blue, alpha.
local R_SHIFT, G_SHIFT, B_SHIFT, A_SHIFT
do
    local word = memarray('uint', 1)
    word[0] = 1
    local bytes = memarray('GLubyte', 4, word:ptr())
    if bytes[0] == 1 then
        R_SHIFT, G_SHIFT, B_SHIFT, A_SHIFT = 1, 256, 65536, 16777216
    else
        R_SHIFT, G_SHIFT, B_SHIFT, A_SHIFT = 16777216, 65536, 256, 1
    end
end
local WHITE = 255 * (R_SHIFT + G_SHIFT + B_SHIFT + A_SHIFT)

local BLENDS = { alpha = true, add = true, [false] = true }

local Batch = {}
Batch.__index = Batch

local function describe(value)
    if type(value) == 'string' then return ('%q'):format(value) end
    if value ~= value then return 'nan' end -- the C library may write '-nan'
    return tostring(value)
end

-- Gives the batch an array for capacity sprites, keeping the first count sprites' vertices.
local function allocate(batch, capacity)
    local old, count = batch.floats, batch.n
    local floats = memarray('float', capacity * SLOTS)
    if old and count > 0 then
        memarray.memcpy(floats:ptr(), old:ptr(), count * SLOTS * 4)
    end
    batch.floats = floats
    batch.words = memarray('uint', capacity * SLOTS, floats:ptr())
    batch.cap = capacity
    batch.vertex_ptr, batch.coord_ptr, batch.colour_ptr = floats:ptr(0), floats:ptr(2), floats:ptr(4)
    if ffi then
        batch.f = ffi.cast('float *', batch.vertex_ptr)
        batch.c = ffi.cast('uint32_t *', batch.vertex_ptr)
    else
        batch.f, batch.c = floats, batch.words
    end
end

-- A method called with a dot (batch.add(region, x, y)) gets its first argument as self. Batch:add
-- finds out by self.n (no call: it runs once a sprite, and a dot call gives it a region or nil);
-- the others ask the metatable.
local function not_a_batch(self, method, level)
    error(('sprites: batch:%s: called on %s, not a sprite batch (call it as batch:%s(...), with a colon)'):format(
        method, type(self) == 'table' and 'a table' or describe(self), method), level + 1)
end

local function check_batch(self, method)
    if getmetatable(self) ~= Batch then not_a_batch(self, method, 3) end
end

local function check_capacity(value, caller)
    if type(value) ~= 'number' or value < 1 or value % 1 ~= 0 or value > LARGEST then
        error(('sprites.%s: capacity must be a whole number from 1 to %d, got %s'):format(caller, LARGEST,
            describe(value)), 3)
    end
end

-- sprites.batch(texture, capacity [, options]): options.grow (default false): a full batch
-- doubles its capacity instead of refusing the sprite; options.blend: 'alpha' (the default),
-- 'add', or false to draw with the blending OpenGL has.
function sprites.batch(texture, capacity, options)
    if not textures.is_texture(texture) then
        error(('sprites.batch: the first argument must be a texture from minkit.textures, got %s'):format(
            describe(texture)), 2)
    end
    if texture.id == 0 then
        error(('sprites.batch: the texture made from %s was freed'):format(texture.name), 2)
    end
    check_capacity(capacity, 'batch')
    local grow, blend = false, 'alpha'
    if options ~= nil then
        if type(options) ~= 'table' then
            error(('sprites.batch: options must be a table, got %s'):format(type(options)), 2)
        end
        for key, value in pairs(options) do
            if key == 'grow' then
                if type(value) ~= 'boolean' then
                    error(('sprites.batch: option grow must be true or false, got %s'):format(describe(value)), 2)
                end
                grow = value
            elseif key == 'blend' then
                if not BLENDS[value] then
                    error(('sprites.batch: option blend must be "alpha", "add" or false, got %s'):format(
                        describe(value)), 2)
                end
                blend = value
            else
                error(('sprites.batch: unknown option %s (grow, blend)'):format(describe(key)), 2)
            end
        end
    end
    local batch = setmetatable({ texture = texture, whole = texture.whole, n = 0, grow = grow, blend = blend },
        Batch)
    if not ffi then batch.slot_regions, batch.slot_colours = {}, {} end
    allocate(batch, capacity)
    return batch
end

-- Writes sprite `index` (1-based) of the batch. The arithmetic below is the whole per-sprite
-- cost: no table is made, sin and cos only for a rotated sprite.
local function put(batch, index, region, x, y, angle, sx, sy, ox, oy, r, g, b, a)
    if region == nil then
        region = batch.whole
    elseif region.texture ~= batch.texture then
        error(('sprites: the region is not one of the batch\'s texture (%s): make it with tex:region(x, y, w, h), '
            .. 'or pass nil for the whole image'):format(tostring(batch.texture)), 3)
    end
    if sx == nil then sx = 1 end
    if sy == nil then sy = sx end
    local lx0, ly0 = 0, 0
    if ox ~= nil then lx0 = -ox * sx end
    if oy ~= nil then ly0 = -oy * sy end
    local lx1, ly1 = lx0 + region.w * sx, ly0 + region.h * sy
    local colour = WHITE
    if r ~= nil or g ~= nil or b ~= nil or a ~= nil then
        if r == nil then r = 1 elseif r > 1 then r = 1 elseif not (r >= 0) then r = 0 end
        if g == nil then g = 1 elseif g > 1 then g = 1 elseif not (g >= 0) then g = 0 end
        if b == nil then b = 1 elseif b > 1 then b = 1 elseif not (b >= 0) then b = 0 end
        if a == nil then a = 1 elseif a > 1 then a = 1 elseif not (a >= 0) then a = 0 end
        r, g, b, a = r * 255 + 0.5, g * 255 + 0.5, b * 255 + 0.5, a * 255 + 0.5
        colour = (r - r % 1) * R_SHIFT + (g - g % 1) * G_SHIFT + (b - b % 1) * B_SHIFT + (a - a % 1) * A_SHIFT
    end
    local f, c = batch.f, batch.c
    local k = (index - 1) * SLOTS
    if angle == nil or angle == 0 then
        local x0, y0, x1, y1 = x + lx0, y + ly0, x + lx1, y + ly1
        f[k], f[k + 1], f[k + 5], f[k + 6] = x0, y0, x1, y0
        f[k + 10], f[k + 11], f[k + 15], f[k + 16] = x1, y1, x0, y1
    else
        -- Corner (lx, ly) goes to (x + cos lx - sin ly, y + sin lx + cos ly).
        local co, si = cos(angle), sin(angle)
        local cx0, sx0, cx1, sx1 = co * lx0, si * lx0, co * lx1, si * lx1
        local cy0, sy0, cy1, sy1 = co * ly0, si * ly0, co * ly1, si * ly1
        f[k], f[k + 1], f[k + 5], f[k + 6] = x + cx0 - sy0, y + sx0 + cy0, x + cx1 - sy0, y + sx1 + cy0
        f[k + 10], f[k + 11], f[k + 15], f[k + 16] = x + cx1 - sy1, y + sx1 + cy1, x + cx0 - sy1, y + sx0 + cy1
    end
    -- Under minlua each element written is a call into C: the region and the colour that a
    -- sprite's slot already holds (noted in Lua tables) are not written again.
    local regions, colours = batch.slot_regions, batch.slot_colours
    if regions == nil or regions[index] ~= region then
        local u0, v0, u1, v1 = region.u0, region.v0, region.u1, region.v1
        f[k + 2], f[k + 3], f[k + 7], f[k + 8] = u0, v0, u1, v0
        f[k + 12], f[k + 13], f[k + 17], f[k + 18] = u1, v1, u0, v1
        if regions then regions[index] = region end
    end
    if colours == nil or colours[index] ~= colour then
        c[k + 4], c[k + 9], c[k + 14], c[k + 19] = colour, colour, colour, colour
        if colours then colours[index] = colour end
    end
end

-- batch:add(region_or_nil, x, y [, angle, sx, sy, ox, oy, r, g, b, a]) -> index
function Batch:add(region, x, y, angle, sx, sy, ox, oy, r, g, b, a)
    local n = self ~= nil and self.n
    if not n then not_a_batch(self, 'add', 2) end
    if n >= self.cap then
        if not self.grow then
            error(('sprites: batch:add: the batch is full (capacity %d); make it larger, clear it, or pass { grow = true }')
                :format(self.cap), 2)
        end
        if self.cap >= LARGEST then
            error(('sprites: batch:add: the batch is full at its largest capacity (%d)'):format(LARGEST), 2)
        end
        allocate(self, math.min(self.cap * 2, LARGEST))
    end
    n = n + 1
    put(self, n, region, x, y, angle, sx, sy, ox, oy, r, g, b, a)
    self.n = n
    return n
end

-- batch:set(index, region_or_nil, x, y [, ...]): rewrites sprite `index` (1 ... count).
function Batch:set(index, region, x, y, angle, sx, sy, ox, oy, r, g, b, a)
    check_batch(self, 'set')
    if type(index) ~= 'number' or index < 1 or index > self.n or index % 1 ~= 0 then
        error(('sprites: batch:set: index %s is not a sprite of the batch (1 to %d)'):format(describe(index),
            self.n), 2)
    end
    put(self, index, region, x, y, angle, sx, sy, ox, oy, r, g, b, a)
end

function Batch:clear()
    check_batch(self, 'clear')
    self.n = 0
end

function Batch:count()
    check_batch(self, 'count')
    return self.n
end

function Batch:capacity()
    check_batch(self, 'capacity')
    return self.cap
end

local GL_TEXTURE_2D, GL_BLEND, GL_LIGHTING, GL_CULL_FACE = gl.GL_TEXTURE_2D, gl.GL_BLEND, gl.GL_LIGHTING, gl.GL_CULL_FACE
local GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE = gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE
local saved_integers = memarray('GLint', 4)
local saved_colour = memarray('GLfloat', 4)

-- Draws the batch's sprites in the current coordinates, with the texture modulated by each
-- sprite's colour, and puts back the OpenGL state it changes. The server-side state is read and
-- restored call by call: glPushAttrib and glPopAttrib of the same groups took 6 to 7 us a draw in
-- Mesa, four times the rest of the call (bench/library/run.sh calls).
function Batch:draw()
    check_batch(self, 'draw')
    local texture = self.texture
    if texture.id == 0 then
        error(('sprites: batch:draw: the batch\'s texture, made from %s, was freed'):format(texture.name), 2)
    end
    local n = self.n
    if n == 0 then return end
    local ints = saved_integers
    local texturing, lighting, culling = gl.glIsEnabled(GL_TEXTURE_2D), gl.glIsEnabled(GL_LIGHTING),
        gl.glIsEnabled(GL_CULL_FACE)
    gl.glGetIntegerv(gl.GL_TEXTURE_BINDING_2D, ints:ptr(0))
    gl.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, ints:ptr(1))
    gl.glGetFloatv(gl.GL_CURRENT_COLOR, saved_colour:ptr())
    local blend, blending = self.blend, false
    local source, destination = gl.GL_SRC_ALPHA, blend == 'add' and gl.GL_ONE or gl.GL_ONE_MINUS_SRC_ALPHA
    if blend then
        blending = gl.glIsEnabled(GL_BLEND)
        gl.glGetIntegerv(gl.GL_BLEND_SRC, ints:ptr(2))
        gl.glGetIntegerv(gl.GL_BLEND_DST, ints:ptr(3))
        if not blending then gl.glEnable(GL_BLEND) end
        if ints[2] ~= source or ints[3] ~= destination then gl.glBlendFunc(source, destination) end
    end
    if not texturing then gl.glEnable(GL_TEXTURE_2D) end
    if lighting then gl.glDisable(GL_LIGHTING) end
    if culling then gl.glDisable(GL_CULL_FACE) end
    local bound, mode = ints[0], ints[1]
    if bound ~= texture.id then gl.glBindTexture(GL_TEXTURE_2D, texture.id) end
    if mode ~= gl.GL_MODULATE then gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, gl.GL_MODULATE) end

    gl.glPushClientAttrib(gl.GL_CLIENT_VERTEX_ARRAY_BIT)
    -- Only the batch's arrays: OpenGL would read any other enabled array for as many vertices.
    gl.glDisableClientState(gl.GL_NORMAL_ARRAY)
    gl.glDisableClientState(gl.GL_INDEX_ARRAY)
    gl.glDisableClientState(gl.GL_EDGE_FLAG_ARRAY)
    gl.glEnableClientState(gl.GL_VERTEX_ARRAY)
    gl.glEnableClientState(gl.GL_TEXTURE_COORD_ARRAY)
    gl.glEnableClientState(gl.GL_COLOR_ARRAY)
    gl.glVertexPointer(2, gl.GL_FLOAT, STRIDE, self.vertex_ptr)
    gl.glTexCoordPointer(2, gl.GL_FLOAT, STRIDE, self.coord_ptr)
    gl.glColorPointer(4, gl.GL_UNSIGNED_BYTE, STRIDE, self.colour_ptr)
    gl.glDrawArrays(gl.GL_QUADS, 0, 4 * n)
    gl.glPopClientAttrib()

    -- Each change undone only where one was made: Mesa checks its state again after every change.
    if mode ~= gl.GL_MODULATE then gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode) end
    if bound ~= texture.id then gl.glBindTexture(GL_TEXTURE_2D, bound) end
    if culling then gl.glEnable(GL_CULL_FACE) end
    if lighting then gl.glEnable(GL_LIGHTING) end
    if not texturing then gl.glDisable(GL_TEXTURE_2D) end
    if blend then
        if ints[2] ~= source or ints[3] ~= destination then gl.glBlendFunc(ints[2], ints[3]) end
        if not blending then gl.glDisable(GL_BLEND) end
    end
    -- OpenGL leaves the current colour undefined after drawing with a colour array.
    local colour = saved_colour
    gl.glColor4f(colour[0], colour[1], colour[2], colour[3])
end

function Batch:__tostring()
    return ('sprite batch: %d of %d sprites of %s'):format(self.n, self.cap, tostring(self.texture))
end

return sprites
