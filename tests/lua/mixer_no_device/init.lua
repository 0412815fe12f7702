-- With no audio device, or a broken audio configuration, mixer.init() returns nil and
-- "Device unavailable", and the game goes on.
return function()
    local mixer = require 'mixer'
    print(mixer.init())
    print(mixer.load_wav('missing.wav'))
    print(pcall(mixer.channel_stop, 0))
    print(mixer.uninit())
end
