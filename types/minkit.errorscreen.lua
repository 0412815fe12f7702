---@meta minkit.errorscreen
-- Editor annotations for minkit.errorscreen (Lua language server). See docs/library.md,
-- section errorscreen.

---An error screen: an error that the main function doesn't catch is shown in the window until
---the player presses Esc or closes it; standard error and the exit status stay the host's.
---@class minkit.errorscreen
local errorscreen = {}

---The main function wrapped in the error screen, or main itself when no one could see the
---screen (errorscreen.can_show() is false). In init.lua: `return errorscreen.wrap(function(...) ... end)`.
---@param main fun(...: string)
---@return fun(...: string)
function errorscreen.wrap(main) end

---Whether an error would be shown: false under MINLUA_FRAMES, MINLUA_REPLAY or MINLUA_HEADLESS,
---and with no display (neither DISPLAY nor WAYLAND_DISPLAY set, on Linux).
---@return boolean
function errorscreen.can_show() end

return errorscreen
