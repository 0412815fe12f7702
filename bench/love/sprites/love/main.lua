-- Sprite row, LÖVE side: 10000 moving sprites of one texture, each drawn with
-- love.graphics.draw (LÖVE batches them itself: two draw calls a frame by love.graphics.getStats),
-- or, with LOVE_BENCH_SPRITEBATCH set, added each frame to a SpriteBatch that is cleared first and
-- drawn once. A main loop of its own (love.run) that does what the default one does for a game
-- without callbacks: events, clear, draw, present (not the default's 1 ms sleep a frame).
local common = require 'common'

function love.run()
    local lg = love.graphics
    love.graphics.setDefaultFilter('nearest', 'nearest')
    io.write('renderer ', table.concat({ lg.getRendererInfo() }, ', '), '\n')
    local image = lg.newImage('gem.png')
    local sprites, move, draw = common.sprites(), common.move, lg.draw
    local xs, ys = sprites.x, sprites.y
    local batch = os.getenv('LOVE_BENCH_SPRITEBATCH') and lg.newSpriteBatch(image, common.SPRITES, 'stream')
    local shot = common.love_screenshot()
    local frame = common.timer('sprites', 'love')
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == 'quit' then return 1 end
        end
        move(sprites)
        lg.origin()
        lg.clear(0, 0, 0, 1)
        if batch then
            batch:clear()
            for i = 1, common.SPRITES do batch:add(xs[i], ys[i]) end
            draw(batch)
        else
            for i = 1, common.SPRITES do draw(image, xs[i], ys[i]) end
        end
        shot(lg)
        lg.present()
        if frame(love.timer.getTime()) then return 0 end
    end
end
