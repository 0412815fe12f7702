-- Sound for the game: effects on free channels, a looping music track steered by fades.
-- Without a sound device the game plays silent; it says so once.
local mixer = require 'mixer'

local audio = { on = false, effects_volume = 0.8, music_volume = 0.5, muted = false }
local music_channel

function audio.start()
    local ok, message = mixer.init()
    if ok then
        audio.on = true
    else
        print('demo: no sound device (' .. tostring(message) .. '); playing silent')
    end
    return audio.on
end

-- An effect panned to where it happens: x from 0 (left edge) to 1 (right edge).
function audio.effect(sound, x, loudness)
    if not audio.on then return nil end
    local v = audio.effects_volume * (loudness or 1)
    local pan = math.max(0, math.min(1, x or 0.5))
    return sound:play(v * (1.2 - pan * 0.8), v * (0.4 + pan * 0.8))
end

function audio.play(sound, volume)
    if audio.on then return sound:play(volume or 1) end
end

local function music_target()
    return audio.muted and 0 or audio.music_volume
end

-- The track loops without end on its own channel; it starts silent and fades in.
function audio.start_music(track)
    if not audio.on then return end
    music_channel = track:play(0, 0, 0)
    audio.fade_music(1.5)
end

function audio.fade_music(seconds, level)
    if audio.on and music_channel then
        local v = level or music_target()
        mixer.channel_fade_to(music_channel, seconds, v * 1.1, v * 0.9)
    end
end

function audio.set_music_volume(v)
    audio.music_volume = math.max(0, math.min(1, v))
    audio.fade_music(0.2)
end

function audio.toggle_mute()
    audio.muted = not audio.muted
    audio.fade_music(0.3)
end

function audio.stop()
    if audio.on then
        if music_channel then mixer.channel_stop(music_channel) end
        mixer.uninit()
        audio.on = false
    end
end

return audio
