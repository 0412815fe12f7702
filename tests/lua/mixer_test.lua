-- The mixer module through the real host: its table, loading, the calls that steer channels
-- and every kind of bad argument. The output's samples are checked in mixer_output_test.lua.
local mixer = require 'mixer'
local wav = require 'mixer_wav'

local error_of = require('test_errors').message_of

local function tone(frames)
    local samples = {}
    for i = 1, frames do
        samples[2 * i - 1], samples[2 * i] = 1000, -1000
    end
    return samples
end

-- Waits until the stream has carried `frames` more frames (stream time, read from the capture
-- device's file: a loaded machine only makes the wait longer).
local function wait_for_stream(frames)
    local capture = assert(os.getenv('AUDIO_CAPTURE_FILE'), 'run with AUDIO_CAPTURE_FILE set')
    if not wav.wait_for_capture(capture, wav.captured_bytes(capture) + frames * 4, 600) then
        error('the stream stopped')
    end
end

wav.write('tone.wav', 2, tone(44100))
wav.write('short.wav', 2, tone(10))

describe('mixer', function()
    after_each(function()
        assert.is_true(mixer.uninit())
    end)

    it('is a fresh table of six functions and sets no global', function()
        local names = {}
        for name, value in pairs(mixer) do
            assert.are.equal('function', type(value))
            names[#names + 1] = name
        end
        table.sort(names)
        assert.are.same({ 'channel_fade_to', 'channel_stop', 'init', 'load_ogg', 'load_wav', 'uninit' }, names)
        assert.is_nil(rawget(_G, 'mixer'))
        assert.are_not.equal(mixer, package.preload.mixer())
    end)

    it('loads sounds before init and after uninit', function()
        local sound = mixer.load_wav('tone.wav')
        assert.are.equal('userdata', type(sound))
        assert.are.equal(getmetatable(sound), debug.getregistry()['mixer.sound_effect'])
        assert.are.equal('function', type(sound.play))
        assert.is_true(mixer.init())
        assert.is_true(mixer.uninit())
        assert.are.equal('userdata', type(mixer.load_ogg('stereo.ogg')))
        assert.are.equal('userdata', type(mixer.load_ogg('stereo-22050.ogg')))
    end)

    it('returns nil and the reason for files it cannot load', function()
        wav.write('float.wav', 2, tone(4), { tag = 3 })
        wav.write('list.wav', 2, tone(4), { extra = 'LIST\4\0\0\0INFO' })
        wav.write('cut.wav', 2, tone(4), { data_size = 20 })
        wav.write('mono8.wav', 1, {}, { bits = 8, rate = 22050 })
        wav.write('notogg.ogg', 2, tone(4))
        wav.write('good.wav', 2, tone(4))
        -- The Ogg file whose comment count (offset 0xa5) claims 2^28 comments.
        local ogg = assert(io.open('stereo.ogg', 'rb')):read('*a')
        local file = assert(io.open('comments.ogg', 'wb'))
        file:write(ogg:sub(1, 0xa5) .. '\0\0\0\16' .. ogg:sub(0xa5 + 5))
        file:close()
        local cases = {
            { mixer.load_wav, 'missing.wav', 'file not found' },
            { mixer.load_wav, 'float.wav', 'unsupported compression type' },
            { mixer.load_wav, 'list.wav', 'didn\'t get expected "data" chunk' },
            { mixer.load_wav, 'cut.wav', 'error or end of file before finished reading samples' },
            { mixer.load_wav, 'mono8.wav', 'unsupported sample rate' },
            { mixer.load_wav, 'stereo.ogg', 'didn\'t get expected "RIFF" chunk' },
            { mixer.load_ogg, 'missing.ogg', 'some sort of error in stb_vorbis_decode_filename' },
            { mixer.load_ogg, 'notogg.ogg', 'some sort of error in stb_vorbis_decode_filename' },
            { mixer.load_ogg, 'mono.ogg', 'only 2-channel ogg files are supported' },
            { mixer.load_ogg, 'comments.ogg', 'some sort of error in stb_vorbis_decode_filename' },
            -- A zero byte ends no name early: these are not good.wav and stereo.ogg.
            { mixer.load_wav, 'good.wav\0junk', 'file not found' },
            { mixer.load_ogg, 'stereo.ogg\0junk', 'some sort of error in stb_vorbis_decode_filename' },
        }
        for _, case in ipairs(cases) do
            local results = { case[1](case[2]) }
            assert.are.same({ nil, case[3] }, results, case[2])
            assert.are.equal(2, select('#', case[1](case[2])))
        end
        assert.are.equal("bad argument #1 to 'load_wav' (string expected, got no value)",
            error_of(function() mixer.load_wav() end))
        assert.are.equal("bad argument #1 to 'load_ogg' (string expected, got table)",
            error_of(function() mixer.load_ogg({}) end))
        assert.are.same({ nil, 'file not found' }, { mixer.load_wav(42) })
    end)

    it('refuses to play or steer channels before init, whatever the arguments', function()
        local sound = mixer.load_wav('short.wav')
        for _, f in ipairs({
            function() sound:play() end,
            function() sound.play({}) end,
            function() mixer.channel_fade_to(0, 1, 0) end,
            function() mixer.channel_fade_to() end,
            function() mixer.channel_stop(99) end,
        }) do
            assert.are.equal('please call mixer.init() first', select(2, pcall(f)))
        end
    end)

    it('starts once, stops once', function()
        assert.is_true(mixer.uninit())
        assert.is_true(mixer.init())
        assert.is_true(mixer.init())
        assert.is_true(mixer.uninit())
        assert.is_true(mixer.uninit())
    end)

    it('hands out the lowest free channel and nil when all 64 play', function()
        local sound = mixer.load_wav('tone.wav')
        assert.is_true(mixer.init())
        -- Both played without end, so that they hold their channels below however slow the
        -- machine (played once, the first could end while the Lua thread is held up).
        assert.are.equal(0, sound:play(1, 1, 0))
        assert.are.equal(1, sound:play(0.5, 0.5, 0))
        mixer.channel_stop(0)
        assert.are.equal(0, sound:play(1, 0, 0))
        for ch = 2, 63 do
            assert.are.equal(ch, sound:play(0, 0, -1))
        end
        assert.is_nil(sound:play())
        assert.are.equal(1, select('#', sound:play()))
        mixer.channel_stop('5')
        assert.are.equal(5, sound:play())
        -- After uninit and init every channel is free again.
        assert.is_true(mixer.uninit())
        assert.is_true(mixer.init())
        assert.are.equal(0, sound:play())
    end)

    it('frees the channel of a sound that has played its count', function()
        local sound = mixer.load_wav('short.wav')
        assert.is_true(mixer.init())
        -- The endless one first: a Lua thread held up between the two calls for two buffers
        -- would otherwise find the counted one over, and its channel free again.
        assert.are.equal(0, sound:play(1, 1, 0))
        assert.are.equal(1, sound:play(1, 1, 2))
        -- Two buffers play it twice; the capture lags the mixing by a few more.
        wait_for_stream(16 * 256)
        -- Played without end: played once, its ten frames could end before the next call.
        assert.are.equal(1, sound:play(1, 1, 0))
        assert.are.equal(2, sound:play())
    end)

    it('checks channel numbers, durations and volumes before touching a channel', function()
        local sound = mixer.load_wav('tone.wav')
        assert.is_true(mixer.init())
        local ch = sound:play(1, 1, 0)
        local nan, inf = 0 / 0, math.huge
        local cases = {
            { function() mixer.channel_fade_to(64, 1, 0) end, "bad argument #1 to 'channel_fade_to' (invalid channel given)" },
            { function() mixer.channel_fade_to(-1, 1, 0) end, "bad argument #1 to 'channel_fade_to' (invalid channel given)" },
            { function() mixer.channel_fade_to(nan, 1, 0) end, "bad argument #1 to 'channel_fade_to' (invalid channel given)" },
            { function() mixer.channel_fade_to(1e300, 1, 0) end, "bad argument #1 to 'channel_fade_to' (invalid channel given)" },
            { function() mixer.channel_fade_to(-inf, 1, 0) end, "bad argument #1 to 'channel_fade_to' (invalid channel given)" },
            { function() mixer.channel_fade_to(0, -1, 0) end, "bad argument #2 to 'channel_fade_to' (invalid duration given)" },
            { function() mixer.channel_fade_to(0, nan, 0) end, "bad argument #2 to 'channel_fade_to' (invalid duration given)" },
            { function() mixer.channel_fade_to(0, -inf, 0) end, "bad argument #2 to 'channel_fade_to' (invalid duration given)" },
            -- All four arguments are read before any is checked.
            { function() mixer.channel_fade_to(64, -1) end, "bad argument #3 to 'channel_fade_to' (number expected, got no value)" },
            { function() mixer.channel_fade_to(0, 1, 0, 'x') end, "bad argument #4 to 'channel_fade_to' (number expected, got string)" },
            { function() mixer.channel_fade_to('zero', 1, 0) end, "bad argument #1 to 'channel_fade_to' (number expected, got string)" },
            { function() mixer.channel_stop(64) end, "bad argument #1 to 'channel_stop' (invalid channel given)" },
            { function() mixer.channel_stop() end, "bad argument #1 to 'channel_stop' (number expected, got no value)" },
            { function() sound.play({}) end, "bad argument #1 to 'play' (mixer.sound_effect expected, got table)" },
            { function() sound.play(io.stdout) end, "bad argument #1 to 'play' (mixer.sound_effect expected, got userdata)" },
            -- Called as a method, the library counts arguments after the object.
            { function() sound:play('loud') end, "bad argument #1 to 'play' (number expected, got string)" },
            { function() sound.play(sound, 1, 1, {}) end, "bad argument #4 to 'play' (number expected, got table)" },
        }
        for _, case in ipairs(cases) do
            assert.are.equal(case[2], error_of(case[1]))
        end
        -- A file dressed as a sound effect is still not one.
        local file = io.open('tone.wav', 'rb')
        debug.setmetatable(file, getmetatable(sound))
        assert.are.equal("bad argument #1 to 'play' (mixer.sound_effect expected, got userdata)",
            error_of(function() sound.play(file) end))
        assert.are.equal(ch, 0)

        -- Odd numbers that are still numbers are taken as they come.
        mixer.channel_fade_to(ch, inf, 1)
        mixer.channel_fade_to(ch, 0, nan, -inf)
        mixer.channel_fade_to(ch, 1e300, 1e300)
        -- A duration is rounded to single precision before it is checked: this one is -0.
        mixer.channel_fade_to(ch, -1e-50, 1)
        mixer.channel_fade_to('0', '0.5', '1')
        local other = sound:play(nan, inf, 1e300)
        mixer.channel_stop(other)
        mixer.channel_stop(other)
        -- Free channels take fades and stops without complaint.
        mixer.channel_fade_to(40, 1, 0)
        mixer.channel_stop(40)
    end)

    it('lets a second fade wait until the first has been taken', function()
        local sound = mixer.load_wav('tone.wav')
        assert.is_true(mixer.init())
        local ch = sound:play(1, 1, 0)
        for _ = 1, 20 do
            mixer.channel_fade_to(ch, 0.01, 0.5)
        end
    end)

    it('keeps one shutdown sentinel however often the module is opened', function()
        local sentinel = debug.getregistry()['mixer.uninitializer']
        assert.are.equal('userdata', type(sentinel))
        package.preload.mixer()
        assert.are.equal(sentinel, debug.getregistry()['mixer.uninitializer'])
        assert.is_true(mixer.init())
        collectgarbage()
        collectgarbage()
        local short = mixer.load_wav('short.wav')
        assert.are.equal(0, short:play()) -- still running
        -- What closing the state runs: it stops the output.
        assert.is_true(getmetatable(sentinel).__gc(sentinel))
        assert.are.equal('please call mixer.init() first', select(2, pcall(short.play, short)))
    end)
end)
