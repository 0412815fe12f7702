-- Library sprite row, minlua and minlua-jit side: 10000 sprites of one atlas, each with its own
-- region, rotation, scale and colour, moved by common.animate, then a minkit.sprites batch cleared,
-- refilled with batch:add and drawn once a frame (the batch's one glDrawArrays).
local common = require 'common'
local setup = require 'gl_setup'
local textures = require 'minkit.textures'
local sprites = require 'minkit.sprites'

return function()
    setup.window()
    local atlas = textures.load('atlas.png', { filter = 'nearest', mipmaps = false })
    local regions, size = {}, common.SPRITE_SIZE
    for k = 1, common.REGIONS do regions[k] = atlas:region((k - 1) * size, 0, size, size) end
    local s = common.rich_sprites()
    local xs, ys, angle, scale, region = s.x, s.y, s.angle, s.scale, s.region
    local r, g, b, a = s.r, s.g, s.b, s.a
    local batch = sprites.batch(atlas, common.SPRITES)
    local animate, half = common.animate, size / 2
    setup.frames('lib-sprites', function()
        animate(s)
        batch:clear()
        for i = 1, common.SPRITES do
            local sc = scale[i]
            batch:add(regions[region[i]], xs[i], ys[i], angle[i], sc, sc, half, half, r[i], g[i], b[i], a[i])
        end
        batch:draw()
    end)
end
