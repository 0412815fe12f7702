-- Text row, minlua-jit side: the 200 lines built every frame as quads from the glyph atlas, each
-- glyph's 16 floats written with a[i] = v into one array, drawn with one glDrawArrays.
local common = require 'common'
local setup = require 'gl_setup'

return function()
    setup.window()
    setup.texture('font.png')
    local GW, GH = common.GLYPH_W, common.GLYPH_H
    local du = GW / common.ATLAS_W
    local u = {} -- by character code: the left edge of its glyph in the atlas
    for c = common.FIRST, common.LAST do u[c] = (1 + (c - common.FIRST) * (GW + 1)) / common.ATLAS_W end
    local lines, line_position, byte = common.text_lines(), common.line_position, string.byte
    local v = setup.quads(common.LINES * common.LINE_LENGTH)
    setup.run('text', function()
        local n = 0
        for l = 1, #lines do
            local s = lines[l]
            local x, y = line_position(l)
            local y1 = y + GH
            for c = 1, #s do
                local u0 = u[byte(s, c)]
                local u1, x1 = u0 + du, x + GW
                v[n], v[n + 1], v[n + 2], v[n + 3] = x, y, u0, 0
                v[n + 4], v[n + 5], v[n + 6], v[n + 7] = x1, y, u1, 0
                v[n + 8], v[n + 9], v[n + 10], v[n + 11] = x1, y1, u1, 1
                v[n + 12], v[n + 13], v[n + 14], v[n + 15] = x, y1, u0, 1
                n, x = n + 16, x1
            end
        end
        return n / 16
    end)
end
