---@meta minkit.strict
-- Editor annotations for minkit.strict (Lua language server). See docs/library.md, section strict.

---A strict mode for development: reading a name that a module table lacks raises an error
---naming it and the nearest names the table has. Off unless asked for.
---@class minkit.strict
local strict = {}

---Makes the native modules (glfw, gl, glu, memarray, stb_image, mixer, collision.native)
---strict: those loaded now, and the others when first required.
function strict.modules() end

---Makes reading a missing key of t an error naming it as name.key; keeps t's metatable's
---behaviour. Returns t.
---@generic T: table
---@param t T
---@param name string
---@return T
function strict.wrap(t, name) end

---Makes reading an undefined global from a function an error (a main chunk may still ask).
function strict.globals() end

return strict
