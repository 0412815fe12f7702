-- Library text row, minlua and minlua-jit side: the 200 lines in DejaVu Sans at common.TEXT_SIZE
-- pixels from minkit.text, one font:draw a line (each a draw call; the font keeps the quads of
-- strings it draws again).
local common = require 'common'
local setup = require 'gl_setup'
local text = require 'minkit.text'

return function()
    setup.window()
    local font = text.font(common.TEXT_SIZE)
    local lines, line_position = common.text_lines(), common.line_position
    setup.frames('lib-text-draw', function()
        for l = 1, #lines do
            local x, y = line_position(l)
            font:draw(lines[l], x, y)
        end
    end)
end
