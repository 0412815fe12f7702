-- A first game: move the player with the arrow keys and catch the gem; Esc quits.
require 'glfw'
local gl = require 'gl'
local loop = require 'minkit.loop'
local textures = require 'minkit.textures'
local sprites = require 'minkit.sprites'
local text = require 'minkit.text'
local random = require 'minkit.random'
local errorscreen = require 'minkit.errorscreen'

local WIDTH, HEIGHT, SPEED = 640, 480, 200

-- An uncaught error is shown in the window (and written to standard error) until Esc.
return errorscreen.wrap(function()
    glfw.Init()
    glfw.OpenWindow(WIDTH, HEIGHT, 8, 8, 8, 8, 0, 0, glfw.WINDOW)
    glfw.SetWindowTitle('First game')
    -- Coordinates in pixels, (0, 0) at the top left, y down.
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glOrtho(0, WIDTH, HEIGHT, 0, -1, 1)
    gl.glMatrixMode(gl.GL_MODELVIEW)

    local player = sprites.batch(textures.load('player.png'), 1)
    local gem = sprites.batch(textures.load('gem.png'), 1)
    local font = text.font(20)
    local x, y, gem_x, gem_y, score = WIDTH / 2, HEIGHT / 2, 100, 100, 0
    local rng = random.new(1)   -- the same gems every run, in both hosts: a recording replays

    loop.run{
        update = function(dt)
            if glfw.GetKey(glfw.KEY_ESC) == glfw.PRESS then return false end
            x = x + (glfw.GetKey(glfw.KEY_RIGHT) - glfw.GetKey(glfw.KEY_LEFT)) * SPEED * dt
            y = y + (glfw.GetKey(glfw.KEY_DOWN) - glfw.GetKey(glfw.KEY_UP)) * SPEED * dt
            if math.abs(x - gem_x) < 24 and math.abs(y - gem_y) < 24 then
                score = score + 1
                gem_x, gem_y = rng:int(16, WIDTH - 16), rng:int(16, HEIGHT - 16)
            end
        end,
        draw = function()
            gl.glClear(gl.GL_COLOR_BUFFER_BIT)
            gem:clear()
            gem:add(nil, gem_x, gem_y, 0, 1, 1, 8, 8)       -- region (nil: the whole image), x, y, angle, scale, origin
            gem:draw()
            player:clear()
            player:add(nil, x, y, 0, 1, 1, 16, 16)
            player:draw()
            font:draw('Score: ' .. score, 8, 8)
        end,
    }
end)
