-- Plays a 1000-frame stereo pattern once through the default sound device and waits until the
-- stream has carried 0.3 s more (stream time, read from the test environment's capture file),
-- then stops. The pattern is the one that audio_test.sh looks for in the capture.
return function()
    local mixer = require 'mixer'
    local glfw = require 'glfw'
    assert(glfw.Init(), 'no display')
    local samples = {}
    for i = 1, 1000 do
        samples[2 * i - 1] = (i * 37) % 20000 + 1
        samples[2 * i] = -((i * 53) % 15000 + 1)
    end
    local data = {}
    for i, s in ipairs(samples) do
        s = s % 65536
        data[i] = string.char(s % 256, math.floor(s / 256))
    end
    data = table.concat(data)
    local function u32(v)
        return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216))
    end
    local f = assert(io.open('pattern.wav', 'wb'))
    f:write('RIFF', u32(36 + #data), 'WAVEfmt ', u32(16), '\1\0\2\0', u32(44100), u32(44100 * 4), '\4\0\16\0',
        'data', u32(#data), data)
    f:close()
    local sound = assert(mixer.load_wav('pattern.wav'))

    -- The capture file, on the drive where Wine shows this system's root.
    local capture = 'Z:' .. assert(os.getenv('AUDIO_CAPTURE_FILE'), 'run with AUDIO_CAPTURE_FILE set')
    local function captured()
        local c = io.open(capture, 'rb')
        if not c then return 0 end
        local size = c:seek('end')
        c:close()
        return size
    end
    print('init', mixer.init())
    print('play', sound:play())
    local wanted = captured() + 44100 * 4 * 3 / 10
    for _ = 1, 400 do
        if captured() >= wanted then break end
        glfw.Sleep(0.05)
    end
    print('uninit', mixer.uninit())
    glfw.Terminate()
end
