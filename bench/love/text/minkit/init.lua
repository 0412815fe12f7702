-- Library text row, minlua and minlua-jit side: the 200 lines in DejaVu Sans at common.TEXT_SIZE
-- pixels from minkit.text, added every frame to a text batch (the library's way for many strings)
-- that is cleared first and drawn once.
local common = require 'common'
local setup = require 'gl_setup'
local text = require 'minkit.text'

return function()
    setup.window()
    local font = text.font(common.TEXT_SIZE)
    local batch = text.batch(font, common.LINES * common.LINE_LENGTH)
    local lines, line_position = common.text_lines(), common.line_position
    setup.frames('lib-text', function()
        batch:clear()
        for l = 1, #lines do
            local x, y = line_position(l)
            batch:add(lines[l], x, y)
        end
        batch:draw()
    end)
end
