-- Measuring wrapper of the first game (minlua side), the game folder's init.lua in the runs of
-- run.sh's row `first`; the game itself is beside it as game.lua. It writes `first-frame` once
-- the first SwapBuffers has returned, and closes the window after FIRST_FRAMES frames (the
-- game's loop then ends as if the player had closed it).
require 'glfw'
local swap, frames, limit = glfw.SwapBuffers, 0, tonumber(os.getenv('FIRST_FRAMES') or '120')
function glfw.SwapBuffers()
    swap()
    frames = frames + 1
    if frames == 1 then io.write('first-frame\n') io.flush() end
    if frames >= limit then glfw.CloseWindow() end
end
return dofile('game.lua')
