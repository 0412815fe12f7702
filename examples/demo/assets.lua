-- Loading the game's images and sounds. Every failure stops the game with a message that
-- names the file and says what is wrong with it.
local mixer = require 'mixer'
local glfw = require 'glfw' or glfw
local gl = require 'gl'
local memarray = require 'memarray'
local textures = require 'minkit.textures'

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

-- A PNG or JPEG file as an RGBA texture (the library decodes it with stb_image); rows run from
-- the top. No mipmaps: the images are drawn at about their own size.
function assets.image(path, filter, wrap)
    check_readable(path)
    local ok, texture = pcall(textures.load, path, {
        mipmaps = false,
        filter = filter == gl.GL_NEAREST and 'nearest' or 'linear',
        wrap = wrap == gl.GL_REPEAT and 'repeat' or 'clamp',
    })
    if not ok then fail(path, "can't be decoded (" .. tostring(texture) .. ')') end
    return texture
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
