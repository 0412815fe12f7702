---@meta minkit.textures
-- Editor annotations for minkit.textures (Lua language server). See docs/library.md, section textures.

---Images (PNG, JPEG, BMP, TGA, PSD) decoded by stb_image into OpenGL textures. Every function
---needs a window (an OpenGL context) and leaves the OpenGL state as it was, the texture binding
---included. Failures raise errors naming the file or value.
---@class minkit.textures
---@field power_of_two boolean|nil true: always scale images to sides that are powers of two, as OpenGL 1.1 drivers need; nil (default): only where the context needs it
local textures = {}

---@class minkit.textures.options
---@field mipmaps? boolean every level down to 1 x 1 (default true)
---@field filter? "linear"|"nearest" default "linear" (with mipmaps: GL_LINEAR_MIPMAP_LINEAR / GL_NEAREST_MIPMAP_NEAREST)
---@field wrap? "clamp"|"repeat" default "clamp" (to the edge)

---A texture: the image's size in pixels, whatever size OpenGL holds it at.
---@class minkit.textures.texture
---@field id integer the OpenGL texture name; 0 once freed
---@field width integer the image's width in pixels
---@field height integer the image's height in pixels
---@field components integer 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA: as the image stores them
---@field levels integer mipmap levels made (1 without mipmaps)
---@field name string where it came from, for messages: the path in quotes, "an image of N bytes", "pixels of W x H"
---@field whole minkit.textures.region the whole image as a region
local texture = {}

---A sub-rectangle of a texture's image (an atlas region), in pixels from its top-left corner.
---@class minkit.textures.region
---@field texture minkit.textures.texture
---@field x number
---@field y number
---@field w number
---@field h number
---@field u0 number texture coordinates of its left, top, right and bottom edges (0 .. 1)
---@field v0 number
---@field u1 number
---@field v1 number

---The image file at path (relative to the game's folder, or absolute). A missing or damaged
---file raises `textures.load: cannot load "path": <the decoder's reason>`.
---@param path string
---@param options? minkit.textures.options
---@return minkit.textures.texture
function textures.load(path, options) end

---An encoded image held in a string (the bytes of a PNG, JPEG, BMP, TGA or PSD file).
---@param data string
---@param options? minkit.textures.options
---@return minkit.textures.texture
function textures.from_string(data, options) end

---Raw 8-bit pixels, rows from the top, as stb_image.load gives them: exactly
---width × height × components bytes.
---@param width integer
---@param height integer
---@param pixels string
---@param components 1|2|3|4
---@param options? minkit.textures.options
---@return minkit.textures.texture
function textures.from_pixels(width, height, pixels, components, options) end

---Whether value is a texture made by this module.
---@param value any
---@return boolean
function textures.is_texture(value) end

---Binds the texture to GL_TEXTURE_2D (an error once freed).
function texture:bind() end

---Deletes the OpenGL texture; id becomes 0. A second call does nothing; bind and region on a
---freed texture raise an error.
function texture:free() end

---A region of the image: x, y from its top-left corner, w, h its size, in pixels (fractions
---allowed); w and h must be above 0 and the region must lie inside the image.
---@param x number
---@param y number
---@param w number
---@param h number
---@return minkit.textures.region
function texture:region(x, y, w, h) end

return textures
