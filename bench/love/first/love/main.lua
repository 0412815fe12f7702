-- A first game: move the player with the arrow keys and catch the gem; Esc quits.
local WIDTH, HEIGHT, SPEED = 640, 480, 200
local player, gem, font
local x, y, gem_x, gem_y, score = WIDTH / 2, HEIGHT / 2, 100, 100, 0

function love.load()
    player = love.graphics.newImage('player.png')
    gem = love.graphics.newImage('gem.png')
    font = love.graphics.newFont('DejaVuSans.ttf', 20)
end

function love.keypressed(key)
    if key == 'escape' then love.event.quit() end
end

function love.update(dt)
    local down = love.keyboard.isDown
    x = x + ((down('right') and 1 or 0) - (down('left') and 1 or 0)) * SPEED * dt
    y = y + ((down('down') and 1 or 0) - (down('up') and 1 or 0)) * SPEED * dt
    if math.abs(x - gem_x) < 24 and math.abs(y - gem_y) < 24 then
        score = score + 1
        gem_x, gem_y = love.math.random(16, WIDTH - 16), love.math.random(16, HEIGHT - 16)
    end
end

function love.draw()
    love.graphics.draw(gem, gem_x, gem_y, 0, 1, 1, 8, 8)
    love.graphics.draw(player, x, y, 0, 1, 1, 16, 16)
    love.graphics.print('Score: ' .. score, font, 8, 8)
end
