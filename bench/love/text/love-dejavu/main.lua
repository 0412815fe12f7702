-- Library text row, LÖVE side: the 200 lines printed with love.graphics.print, one call a line,
-- in DejaVu Sans (the file the library's atlas is made from, copied into the game's folder:
-- LÖVE opens files in its game folder only) at common.TEXT_SIZE pixels. A main
-- loop of its own (love.run) that does what the default one does for a game without callbacks:
-- events, clear, draw, present (not the default's 1 ms sleep a frame).
local common = require 'common'

function love.run()
    local lg = love.graphics
    io.write('renderer ', table.concat({ lg.getRendererInfo() }, ', '), '\n')
    lg.setFont(lg.newFont('DejaVuSans.ttf', common.TEXT_SIZE))
    local lines, line_position, print = common.text_lines(), common.line_position, lg.print
    local shot = common.love_screenshot()
    local frame = common.timer('lib-text', 'love')
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == 'quit' then return 1 end
        end
        lg.origin()
        lg.clear(0, 0, 0, 1)
        for l = 1, #lines do
            local x, y = line_position(l)
            print(lines[l], x, y)
        end
        shot(lg)
        lg.present()
        if frame(love.timer.getTime()) then return 0 end
    end
end
