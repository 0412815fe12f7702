---@meta minkit.save
-- Editor annotations for minkit.save (Lua language server). See docs/library.md, section save.

---A per-game folder for saved data: $XDG_DATA_HOME/NAME (by default ~/.local/share/NAME) on
---Linux, %APPDATA%\NAME on Windows. Names of games and files: 1 to 200 letters, digits, '.',
---'_' or '-', not '.' or '..'.
---@class minkit.save
local save = {}

---The game's folder, made (with the folders above it) when missing; an error naming it when it
---can't be made.
---@param name string the game's name
---@return string path
function save.folder(name) end

---Writes data to the file in the game's folder, whole or not at all (a temporary file that
---then takes the file's place).
---@param name string the game's name
---@param file string the file's name
---@param data string
---@return true|nil ok
---@return string? error
function save.write(name, file, data) end

---The file's contents, or nil and a message (also when there is none yet).
---@param name string the game's name
---@param file string the file's name
---@return string|nil data
---@return string? error
function save.read(name, file) end

return save
