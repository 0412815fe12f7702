---@meta minkit.loop
-- Editor annotations for minkit.loop (Lua language server). See docs/library.md, section loop.

---A fixed-step game loop with interpolation and a frame-rate cap.
---@class minkit.loop
local loop = {}

---@class minkit.loop.options
---@field step? number seconds of game time per update (default 1/60)
---@field fps_cap? number at most this many frames a second; nil or 0: uncapped
---@field max_steps? integer at most this many updates per frame (default 5); the rest of a backlog is dropped
---@field update? fun(step: number): boolean? called once per step; returning false ends the loop
---@field draw? fun(alpha: number) called once per frame before SwapBuffers; alpha in [0, 1) is how far the clock is past the last step

---Runs until the window is closed (glfw.GetWindowParam(glfw.OPENED) turns false) or update
---returns false. The window must be open. Calls glfw.SwapBuffers once per frame. A key that is
---not one of the options is an error.
---@param options minkit.loop.options
---@return "closed"|"stopped" why
function loop.run(options) end

return loop
