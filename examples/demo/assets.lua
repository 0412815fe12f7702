-- Loading the game's images and sounds. Every failure stops the game with a message that
-- names the file and says what is wrong with it.
local stb_image = require 'stb_image'
local mixer = require 'mixer'
local glfw = require 'glfw' or glfw
local gl = require 'gl'
local memarray = require 'memarray'

local assets = {}

local function fail(path, problem)
    error(string.format("demo: asset '%s' %s", path, problem), 0)
end

local function check_readable(path)
    local file = io.open(path, 'rb')
    if not file then fail(path, 'is missing') end
    file:close()
end

local function new_texture(filter, wrap)
    local ids = memarray('GLuint', 1)
    gl.glGenTextures(1, ids:ptr())
    local id = ids[0]
    gl.glBindTexture(gl.GL_TEXTURE_2D, id)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MAG_FILTER, filter)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, filter)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_S, wrap)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_T, wrap)
    return id
end

-- A PNG or JPEG file decoded by stb_image into an RGBA texture; rows run from the top.
function assets.image(path, filter, wrap)
    check_readable(path)
    local pixels, width, height = stb_image.load(path, 4)
    if not pixels then fail(path, "can't be decoded (" .. tostring(width) .. ')') end
    local id = new_texture(filter or gl.GL_LINEAR, wrap or gl.GL_CLAMP)
    gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 1)
    gl.glTexImage2D(gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, width, height, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, pixels)
    return { id = id, width = width, height = height }
end

-- A Truevision TGA file read by the window library straight into a texture, with mipmaps.
function assets.tga(path)
    check_readable(path)
    local id = new_texture(gl.GL_LINEAR, gl.GL_REPEAT)
    if glfw.LoadTexture2D(path, glfw.BUILD_MIPMAPS_BIT) ~= glfw.TRUE then
        fail(path, "can't be read as a TGA image")
    end
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, gl.GL_LINEAR_MIPMAP_LINEAR)
    return { id = id }
end

-- WAV and Ogg Vorbis sounds; they load whether or not there is a sound device.
function assets.sound(path)
    check_readable(path)
    local sound, message
    if path:match('%.ogg$') then
        sound, message = mixer.load_ogg(path)
    else
        sound, message = mixer.load_wav(path)
    end
    if not sound then fail(path, "can't be loaded as a sound (" .. tostring(message) .. ')') end
    return sound
end

-- Everything the game uses, loaded before the first frame.
function assets.load_all()
    return {
        player = assets.image('assets/player.png', gl.GL_NEAREST),
        gem = assets.image('assets/gem.png', gl.GL_LINEAR),
        stars = assets.image('assets/stars.jpg', gl.GL_LINEAR, gl.GL_REPEAT),
        planet = assets.image('assets/planet.png', gl.GL_LINEAR, gl.GL_REPEAT),
        rock = assets.tga('assets/rock.tga'),
        pickup = assets.sound('assets/pickup.wav'),
        bump = assets.sound('assets/bump.wav'),
        music = assets.sound('assets/music.ogg'),
        game_over = assets.sound('assets/gameover.ogg'),
    }
end

return assets
