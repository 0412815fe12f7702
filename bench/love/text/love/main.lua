-- Text row, LÖVE side: the 200 lines printed with love.graphics.print in an image font made from
-- the glyph atlas (LÖVE batches the prints itself: 12 draw calls a frame by
-- love.graphics.getStats). A main loop of its own (love.run) that does what the default one does
-- for a game without callbacks: events, clear, draw, present (not the default's 1 ms sleep a
-- frame).
local common = require 'common'

function love.run()
    local lg = love.graphics
    love.graphics.setDefaultFilter('nearest', 'nearest')
    io.write('renderer ', table.concat({ lg.getRendererInfo() }, ', '), '\n')
    local glyphs = {}
    for c = common.FIRST, common.LAST do glyphs[#glyphs + 1] = string.char(c) end
    lg.setFont(lg.newImageFont('font.png', table.concat(glyphs)))
    local lines, line_position, print = common.text_lines(), common.line_position, lg.print
    local shot = common.love_screenshot()
    local frame = common.timer('text', 'love')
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
