-- Measuring wrapper of the first game (LÖVE side), the game folder's main.lua in the runs of
-- run.sh's row `first`; the game itself is beside it as game.lua. It writes `first-frame` once
-- the first present has returned, and quits after FIRST_FRAMES frames (love.event.quit, as the
-- game does on Esc).
local present, frames, limit = love.graphics.present, 0, tonumber(os.getenv('FIRST_FRAMES') or '120')
function love.graphics.present()
    present()
    frames = frames + 1
    if frames == 1 then io.write('first-frame\n') io.flush() end
    if frames == limit then love.event.quit() end
end
require 'game'
