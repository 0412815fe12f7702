---@meta minkit.sprites
-- Editor annotations for minkit.sprites (Lua language server). See docs/library.md, section sprites.

---Sprite batches: many textured quads of one texture, drawn with one glDrawArrays.
---@class minkit.sprites
local sprites = {}

---@class minkit.sprites.options
---@field grow? boolean a full batch doubles its capacity (up to 16777216) instead of refusing the sprite (default false)
---@field blend? "alpha"|"add"|false how sprites are blended: "alpha" (default: GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), "add" (GL_SRC_ALPHA, GL_ONE), false: as OpenGL's blending state is

---A batch of sprites of one texture. Sprites are numbered from 1 in the order added.
---@class minkit.sprites.batch
---@field texture minkit.textures.texture
local batch = {}

---A new, empty batch of the texture's sprites, room for capacity (1 .. 16777216) of them.
---@param texture minkit.textures.texture
---@param capacity integer
---@param options? minkit.sprites.options
---@return minkit.sprites.batch
function sprites.batch(texture, capacity, options) end

---Adds a sprite and returns its index. region: a region of the batch's texture, or nil for the
---whole image. (x, y): where the origin lands, in the current coordinates. angle: radians,
---clockwise on a screen whose y runs down (default 0). sx, sy: scale (default 1; sy defaults to
---sx; negative mirrors). ox, oy: the origin in the region's pixels from its top-left corner
---(default 0, 0): the point placed at (x, y) and turned about. r, g, b, a: colour 0 .. 1 that
---multiplies the texture (default 1 each; clamped). A full batch raises an error, unless made
---with grow = true.
---@param region minkit.textures.region|nil
---@param x number
---@param y number
---@param angle? number
---@param sx? number
---@param sy? number
---@param ox? number
---@param oy? number
---@param r? number
---@param g? number
---@param b? number
---@param a? number
---@return integer index
function batch:add(region, x, y, angle, sx, sy, ox, oy, r, g, b, a) end

---Rewrites sprite index (1 .. count) with the arguments of add.
---@param index integer
---@param region minkit.textures.region|nil
---@param x number
---@param y number
---@param angle? number
---@param sx? number
---@param sy? number
---@param ox? number
---@param oy? number
---@param r? number
---@param g? number
---@param b? number
---@param a? number
function batch:set(index, region, x, y, angle, sx, sy, ox, oy, r, g, b, a) end

---Removes every sprite (the capacity stays).
function batch:clear() end

---Draws the sprites, in the order added, with one glDrawArrays; the OpenGL state is left as it
---was. An error if the texture was freed.
function batch:draw() end

---The number of sprites.
---@return integer
function batch:count() end

---How many sprites the batch holds before it is full (or grows).
---@return integer
function batch:capacity() end

return sprites
