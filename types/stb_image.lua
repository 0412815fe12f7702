---@meta stb_image
-- Editor annotations for the stb_image module (Lua language server). See docs/stb_image.md.
local stb_image = {}

---Decodes the image file at path into a string of 8-bit pixel components, rows from the top.
---Returns nil and the decoder's failure text when the file can't be opened or decoded.
---@param path string|number a file name, relative to the game's folder or absolute
---@param req_comp? integer components wanted per pixel: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA; 0 or nil for the file's own
---@return string|nil pixels width × height × n bytes, or nil on failure
---@return integer|string width_or_reason
---@return integer? height
---@return integer? components the count stored in the file, whatever req_comp asked for
function stb_image.load(path, req_comp) end

---Decodes an image from a string holding the whole file; results as stb_image.load.
---@param bytes string|number
---@param req_comp? integer
---@return string|nil pixels
---@return integer|string width_or_reason
---@return integer? height
---@return integer? components
function stb_image.load_from_string(bytes, req_comp) end

return stb_image
