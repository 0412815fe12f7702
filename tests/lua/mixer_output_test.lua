-- What the mixer sends to the audio device, sample by sample: the capture device of the test
-- environment writes the exact stream to $AUDIO_CAPTURE_FILE, anew each time the stream opens.
local mixer = require 'mixer'
local wav = require 'mixer_wav'

local capture = assert(os.getenv('AUDIO_CAPTURE_FILE'), 'run with AUDIO_CAPTURE_FILE set')
local F = 256 -- frames a buffer

-- 1000 frames, none of them silent on either side.
local left, right, samples = {}, {}, {}
for i = 1, 1000 do
    left[i] = (i * 37) % 20000 + 1
    right[i] = -((i * 53) % 15000 + 1)
    samples[2 * i - 1], samples[2 * i] = left[i], right[i]
end
wav.write('pattern.wav', 2, samples)

-- Starts the output, lets play() start sounds, waits until the stream has carried `seconds` of
-- audio after them (stream time: a loaded machine only makes the wait longer), stops; returns
-- the captured frames.
local function record(seconds, play)
    assert.is_true(mixer.init())
    play()
    local wanted = wav.captured_bytes(capture) + math.ceil(seconds * 44100) * 4
    wav.wait_for_capture(capture, wanted, math.ceil(seconds / 0.05) + 400)
    assert.is_true(mixer.uninit())
    return wav.read_capture(capture)
end

-- Asserts that frames at..at+count-1 of got equal f(i) for i = 1..count, reporting the first
-- difference only.
local function expect_frames(got, at, count, f, what)
    for i = 1, count do
        local expected = f(i)
        if got[at + i - 1] ~= expected then
            error(('%s: frame %d is %s, expected %s'):format(what, i, tostring(got[at + i - 1]), expected), 2)
        end
    end
end

-- Asserts that frames from..to (default: the end) are silent.
local function expect_silence(l, r, from, what, to)
    local loud = wav.first_sound(l, r, from)
    assert(loud == nil or (to and loud > to), ('%s: sound at frame %s'):format(what, tostring(loud)))
end

-- A test case that records the output. When the test device underruns (its audio thread held
-- up on a loaded machine), PortAudio restarts it behind a buffer of silence: a gap in the
-- capture that the mixer did not make. So a case that fails is recorded again, up to three
-- times in all; a fault of the mixer fails every time.
local function it_records(name, body)
    it(name, function()
        for try = 1, 3 do
            local ok, err = pcall(body)
            if ok then return end
            mixer.uninit()
            if try == 3 then error(err, 0) end
        end
    end)
end

describe('mixer output', function()
    local sound = mixer.load_wav('pattern.wav')

    it_records('plays a WAV file bit-exact, once, from the start of a buffer', function()
        local l, r = record(0.3, function() assert.are.equal(0, sound:play()) end)
        local at = assert(wav.first_sound(l, r), 'nothing played')
        assert.are.equal(0, (at - 1) % F)
        expect_frames(l, at, 1000, function(i) return left[i] end, 'left')
        expect_frames(r, at, 1000, function(i) return right[i] end, 'right')
        expect_silence(l, r, at + 1000, 'after the sound')
    end)

    it_records('plays at half volume, truncating toward zero', function()
        local l, r = record(0.3, function() sound:play(0.5) end)
        local at = assert(wav.first_sound(l, r), 'nothing played')
        expect_frames(l, at, 1000, function(i) return wav.trunc(left[i] * 0.5) end, 'left')
        expect_frames(r, at, 1000, function(i) return wav.trunc(right[i] * 0.5) end, 'right')
    end)

    it_records('plays on one side only', function()
        local l, r = record(0.3, function() sound:play(1, 0) end)
        local at = assert(wav.first_sound(l, r), 'nothing played')
        expect_frames(l, at, 1000, function(i) return left[i] end, 'left')
        expect_frames(r, 1, #r, function() return 0 end, 'right')
    end)

    it_records('plays three times for a count of 3, each time from a new buffer', function()
        local l, r = record(0.4, function() sound:play(1, 1, 3) end)
        local at = assert(wav.first_sound(l, r), 'nothing played')
        for k = 0, 2 do
            local from = at + k * 4 * F -- 1000 frames take 4 buffers
            expect_frames(l, from, 1000, function(i) return left[i] end, 'left, play ' .. k + 1)
            expect_frames(r, from, 1000, function(i) return right[i] end, 'right, play ' .. k + 1)
            expect_silence(l, r, from + 1000, 'after play ' .. k + 1, from + 4 * F - 1)
            if k < 2 then
                local gap = wav.first_sound(l, r, from + 1000)
                assert.are.equal(from + 4 * F, gap)
            end
        end
        expect_silence(l, r, at + 3 * 4 * F, 'after the third play')
    end)

    it_records('plays an Ogg Vorbis file exactly as stb_vorbis decodes it', function()
        assert.are.equal(0, os.execute('./mixer_ogg_decode stereo.ogg stereo-ogg.raw'))
        local ol, or_ = wav.read_capture('stereo-ogg.raw')
        local n = #ol
        assert.is_true(n >= 11025, 'a quarter of a second')
        local first = assert(wav.first_sound(ol, or_), 'the decoding is silent')
        local ogg = assert(mixer.load_ogg('stereo.ogg'))
        local l, r = record(0.5, function() assert.are.equal(0, ogg:play()) end)
        local at = assert(wav.first_sound(l, r), 'nothing played') - (first - 1)
        assert.are.equal(0, (at - 1) % F)
        expect_frames(l, at, n, function(i) return ol[i] end, 'left')
        expect_frames(r, at, n, function(i) return or_[i] end, 'right')
        expect_silence(l, r, at + n, 'after the sound')
    end)

    it_records('mixes two sounds into one sum and saturates it', function()
        local full = {}
        for i = 1, 300 do full[2 * i - 1], full[2 * i] = 30000, -30000 end
        wav.write('full.wav', 2, full)
        local loud = mixer.load_wav('full.wav')
        local l, r = record(0.3, function() loud:play() loud:play() sound:play(0.25, 0.25) end)
        local at = assert(wav.first_sound(l, r), 'nothing played')
        expect_frames(l, at, 256, function() return 32767 end, 'left')
        expect_frames(r, at, 256, function() return -32768 end, 'right')
    end)

    it_records('fades over a second along the line, frame by frame', function()
        local steady = {}
        for i = 1, 44100 * 2 do steady[2 * i - 1], steady[2 * i] = 20000, -20000 end
        wav.write('steady.wav', 2, steady)
        local long = mixer.load_wav('steady.wav')
        local l, r = record(1.6, function()
            local ch = long:play(1, 1, 0)
            mixer.channel_fade_to(ch, 1, 0, 0.5)
        end)
        local at = assert(wav.first_sound(l, r), 'nothing played')
        -- The fade's first frame is still at full volume; its second is the first below it.
        local fade = at
        while l[fade + 1] == 20000 do fade = fade + 1 end
        assert.are.equal(0, (fade - at) % F, 'the fade starts with a buffer')
        assert.is_true(fade - at >= F, 'the first buffer plays at the start volume')
        local N = 44100
        local single, trunc = wav.single, wav.trunc
        local function volume(k, a, b)
            local t = k >= N and 1 or single(1 - (N - k) / N)
            return single(t * b + (1 - t) * a)
        end
        expect_frames(l, fade, N + 2 * F, function(i) return trunc(20000 * volume(i - 1, 1, 0)) end, 'left')
        expect_frames(r, fade, N + 2 * F, function(i) return trunc(-20000 * volume(i - 1, 1, 0.5)) end, 'right')
    end)
end)
