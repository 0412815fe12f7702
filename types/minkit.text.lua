---@meta minkit.text
-- Editor annotations for minkit.text (Lua language server). See docs/library.md, section text.

---Strings drawn with the bitmap font atlases made at build time (DejaVu Sans and DejaVu Sans
---Mono, in minkit/fonts/ beside minkit/text.lua).
---@class minkit.text
---@field sizes integer[] the pixel sizes the atlases offer, ascending: 12, 14, 16, 20, 24, 32, 48
---@field styles string[] the styles: "sans" and "mono"
---@field folder string the fonts folder, found beside the module's own file (e.g. "minkit/fonts/")
local text = {}

---@alias minkit.text.style "sans"|"mono"

---A font: one size of one style. Strings are UTF-8; "\n" starts a new line, "\t" goes to the
---next multiple of four spaces, "\r" is skipped; a code point the atlas lacks, and each byte
---that is not valid UTF-8, is drawn as the replacement glyph (U+FFFD).
---@class minkit.text.font
---@field size integer the font's size in pixels (its em)
---@field style minkit.text.style
---@field line_height integer pixels from one line's top to the next's
---@field ascent integer pixels from a line's top to its baseline
---@field descent integer pixels from the baseline to the line's bottom
local font = {}

---The font of that size and style (default "sans"); the same table for the same arguments.
---A size in a string ("16") is taken as the number it spells.
---A size not offered raises an error listing the sizes; a missing or damaged atlas, an error
---naming the file.
---@param size integer|string one of text.sizes
---@param style? minkit.text.style
---@return minkit.text.font
function text.font(size, style) end

---The width in pixels of the widest line of s (a number is taken in its string form).
---@param s string|number
---@return integer
function font:width(s) end

---The height in pixels of s's lines: line_height for each line.
---@param s string|number
---@return integer
function font:height(s) end

---Draws s with its top-left at (x, y), y growing downward, in the current coordinates (pixels
---after gl.glOrtho(0, w, h, 0, -1, 1)); the position is rounded to whole units. The colour
---components are 0 .. 1 (default white, alpha 1). One glDrawArrays; the OpenGL state is left
---as it was. Needs a window (an OpenGL context).
---@param s string|number
---@param x number
---@param y number
---@param r? number
---@param g? number
---@param b? number
---@param a? number
function font:draw(s, x, y, r, g, b, a) end

---Many strings of one font, each with its position and colour, drawn with one glDrawArrays.
---@class minkit.text.batch
local batch = {}

---A new, empty batch of the font's strings; capacity (default 256) is the glyphs it holds
---before it grows.
---@param font minkit.text.font
---@param capacity? integer 0 .. 16777216
---@return minkit.text.batch
function text.batch(font, capacity) end

---Adds s with its top-left at (x, y), in the colour given (components 0 .. 1, default white).
---@param s string|number
---@param x number
---@param y number
---@param r? number
---@param g? number
---@param b? number
---@param a? number
function batch:add(s, x, y, r, g, b, a) end

---Draws every string added, in one glDrawArrays; the OpenGL state is left as it was.
function batch:draw() end

---Empties the batch; its memory is kept for the next strings.
function batch:clear() end

---The glyph quads the batch holds (glyphs with ink: spaces take none).
---@return integer
function batch:count() end

return text
