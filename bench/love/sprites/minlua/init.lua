-- Sprite row, minlua-jit side: 10000 moving sprites of one texture, every vertex's position and
-- texture coordinates written each frame with a[i] = v into one array (as LÖVE rebuilds its
-- batch), drawn with one glDrawArrays.
local common = require 'common'
local setup = require 'gl_setup'

return function()
    setup.window()
    local w, h = setup.texture('gem.png')
    local sprites, move = common.sprites(), common.move
    local xs, ys = sprites.x, sprites.y
    local v = setup.quads(common.SPRITES)
    setup.run('sprites', function()
        move(sprites)
        local n = 0
        for i = 1, common.SPRITES do
            local x, y = xs[i], ys[i]
            local x1, y1 = x + w, y + h
            v[n], v[n + 1], v[n + 2], v[n + 3] = x, y, 0, 0
            v[n + 4], v[n + 5], v[n + 6], v[n + 7] = x1, y, 1, 0
            v[n + 8], v[n + 9], v[n + 10], v[n + 11] = x1, y1, 1, 1
            v[n + 12], v[n + 13], v[n + 14], v[n + 15] = x, y1, 0, 1
            n = n + 16
        end
        return common.SPRITES
    end)
end
