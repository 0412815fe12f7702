#pragma once
// The mixing engine without PortAudio and without Lua: the table of 64 channels, the requests
// that the Lua thread makes on it, and the mixing of one buffer, which the audio thread runs.
//
// Hand-off: each channel has a lock. The audio thread holds it while it mixes that channel for
// one buffer; the Lua thread holds it while it reads or writes the channel's fields. So a
// request is always seen whole, a sound is never read after it was cleared, and a stop followed
// by a new start never receives the old sound's end-of-buffer updates. Each hold is at most
// one channel's share of one buffer. The wait for a free fade slot is made without the lock.
#include <chrono>
#include <cstdint>
#include <mutex>

#include "mixer/sound_data.h"

namespace mixer {

inline constexpr int channel_count = 64;
inline constexpr uint32_t max_buffer_frames = 256;
inline constexpr int frames_per_second = 44100;

struct stereo_volume {
    float left;
    float right;
};

struct channel {
    std::mutex lock;
    // Requests of the Lua thread.
    int restart_request = 0;
    const sound_data* sound = nullptr; // the channel is active while it holds a sound
    int32_t loops = 0;                 // plays still to come, the current one included; <= 0: forever
    int32_t fade_request_frames = -1;  // < 0: no request pending
    stereo_volume fade_request_volume = {0, 0};
    // Playback state, the audio thread's alone.
    uint32_t position = 0;
    int32_t fade_frames = 0;
    int32_t fade_frames_left = 0;
    stereo_volume fade_start = {0, 0};
    stereo_volume fade_end = {0, 0};
};

enum class fade_result { requested, channel_free, timed_out };

class engine {
public:
    // Clears the sound of every channel.
    void stop_all();
    // Starts sound on the lowest-numbered free channel at volume v, playing it `loops` times
    // (<= 0: forever). Returns the channel, or -1 when all are active.
    int play(const sound_data* sound, stereo_volume v, int32_t loops);
    // Channel numbers must be valid (0 .. channel_count - 1) from here on.
    bool is_active(int ch);
    void stop(int ch);
    // Asks channel ch to move linearly to v over `frames` frames, from whatever volume it has
    // when the audio thread takes the request. Waits (without holding the lock) until the
    // previous request has been taken, for at most `patience`.
    fade_result fade_to(int ch, int32_t frames, stereo_volume v, std::chrono::nanoseconds patience);

    // Audio thread: mixes the next `frames` frames of every active channel into out
    // (interleaved stereo). Buffers longer than max_buffer_frames are mixed in pieces of it.
    void mix(int16_t* out, uint32_t frames);
    // Takes the pending requests as the next mix would, mixing nothing. An output that mixes
    // only at game frames calls it in between, so that a fade never waits for a frame.
    void take_requests();

    // For tests: a copy of a channel's playback state.
    struct snapshot {
        const sound_data* sound;
        int32_t loops;
        uint32_t position;
        int32_t fade_frames_left;
    };
    snapshot inspect(int ch);

private:
    void mix_buffer(int16_t* out, uint32_t frames);

    channel channels_[channel_count];
    // Whole numbers in the int32 range, kept as doubles (see mix_kernels.h).
    double calc_buffer_[2 * max_buffer_frames];
};

// The formulas of one frame's volume, shared by the engine and its tests.

// t = 1 - left / total, rounded to single precision; 1 when no fade runs.
inline float fade_t(int32_t frames_left, int32_t fade_frames)
{
    if (fade_frames <= 0)
        return 1.0f;
    return static_cast<float>(1.0 - static_cast<double>(frames_left) / static_cast<double>(fade_frames));
}

// t * b + (1 - t) * a, rounded to single precision.
inline float interp(float t, float a, float b)
{
    const double td = t;
    return static_cast<float>(td * b + (1.0 - td) * a);
}

// A Lua number as a single-precision volume or duration: out-of-range values become
// infinities (a plain conversion of them would be undefined).
float to_single(double x);

// Seconds (already single precision) as frames: truncated toward zero, at most INT32_MAX.
// seconds must be >= 0.
int32_t seconds_to_frames(float seconds);

} // namespace mixer
