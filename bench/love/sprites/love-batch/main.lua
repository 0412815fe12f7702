-- Library sprite row, LÖVE side: the same 10000 sprites (common.rich_sprites, moved by
-- common.animate), a SpriteBatch of the atlas ('stream') cleared every frame and refilled with
-- setColor and add(quad, x, y, r, sx, sy, ox, oy) per sprite, drawn once. A main loop of its own
-- (love.run) that does what the default one does for a game without callbacks: events, clear,
-- draw, present (not the default's 1 ms sleep a frame).
local common = require 'common'

function love.run()
    local lg = love.graphics
    lg.setDefaultFilter('nearest', 'nearest')
    io.write('renderer ', table.concat({ lg.getRendererInfo() }, ', '), '\n')
    local image = lg.newImage('atlas.png')
    local quads, size = {}, common.SPRITE_SIZE
    for k = 1, common.REGIONS do quads[k] = lg.newQuad((k - 1) * size, 0, size, size, image:getDimensions()) end
    local s = common.rich_sprites()
    local xs, ys, angle, scale, region = s.x, s.y, s.angle, s.scale, s.region
    local r, g, b, a = s.r, s.g, s.b, s.a
    local batch = lg.newSpriteBatch(image, common.SPRITES, 'stream')
    local animate, half, draw = common.animate, size / 2, lg.draw
    local shot = common.love_screenshot()
    local frame = common.timer('lib-sprites', 'love')
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == 'quit' then return 1 end
        end
        animate(s)
        lg.origin()
        lg.clear(0, 0, 0, 1)
        batch:clear()
        for i = 1, common.SPRITES do
            local sc = scale[i]
            batch:setColor(r[i], g[i], b[i], a[i])
            batch:add(quads[region[i]], xs[i], ys[i], angle[i], sc, sc, half, half)
        end
        draw(batch)
        shot(lg)
        lg.present()
        if frame(love.timer.getTime()) then return 0 end
    end
end
