#pragma once
// The mixing engine without PortAudio and without Lua: the table of 64 channels, the requests
// that the Lua thread makes on it, and the mixing of one buffer, which the audio thread runs.
//
// Hand-off: the audio thread never waits for the Lua thread. Each channel has request slots
// that the Lua thread publishes with release stores and the audio thread takes, with acquire
// loads, at the start of a buffer:
// - a start or a stop: a sequence lock whose count is odd while the Lua thread writes it. The
//   audio thread takes the latest one whole or, when the Lua thread is half way through a
//   write, leaves the channel silent and untouched for that buffer and takes it at the next.
//   (Either way the buffer is one that the write came after or one that it came before: the
//   Lua thread only starts a channel that has stopped, and a stop ends what plays.) The audio
//   thread keeps its own copy of the sound that plays, so a stop that arrives while it mixes
//   takes effect at the next buffer, and a stop and new start meanwhile never receive the old
//   sound's end-of-buffer updates.
// - a fade: a single slot, written by the Lua thread only when it is empty and the audio
//   thread has taken the channel's last start, emptied by the audio thread as it takes it.
// The audio thread reports back the last start or stop it took and the start whose last play
// it finished; the Lua thread reads those to know whether a channel is free.
//
// Each of the request functions (stop_all, play, is_active, stop, fade_to, inspect) must be
// called from one thread at a time, and mix from one thread at a time.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "mixer/sound_data.h"

namespace mixer {

inline constexpr int channel_count = 64;
inline constexpr uint32_t max_buffer_frames = 256;
inline constexpr int frames_per_second = 44100;

struct stereo_volume {
    float left;
    float right;
};

// What the Lua thread asks of one channel, and what the audio thread reports back.
struct channel_requests {
    // Start (a sound) or stop (no sound): each write adds 2 to seq, which is odd meanwhile.
    std::atomic<uint64_t> seq{0};
    std::atomic<const sound_data*> sound{nullptr};
    std::atomic<float> left{0}, right{0};
    std::atomic<int32_t> loops{0}; // plays, the first included; <= 0: forever
    // Fade: frames < 0 when no request is pending.
    std::atomic<int32_t> fade_frames{-1};
    std::atomic<float> fade_left{0}, fade_right{0};
    // From the audio thread: the seq of the last start or stop taken, and of the start whose
    // last play ended.
    std::atomic<uint64_t> taken{0};
    std::atomic<uint64_t> ended{0};
};

// The Lua thread's own record of what it last asked of a channel.
struct channel_view {
    uint64_t seq = 0;
    const sound_data* sound = nullptr; // of the last start or stop
    uint64_t start_seq = 0;            // of the last start
    int32_t start_loops = 0;
};

// The audio thread's playback state of a channel. The atomics are read by inspect.
struct channel_playback {
    uint64_t seen = 0;                 // seq of the last start or stop taken
    const sound_data* sound = nullptr; // the sound that plays, or none
    std::atomic<int32_t> loops{0};     // plays still to come, the current one included
    std::atomic<uint32_t> position{0};
    int32_t fade_frames = 0;
    std::atomic<int32_t> fade_frames_left{0};
    stereo_volume fade_start = {0, 0};
    stereo_volume fade_end = {0, 0};
};

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<const sound_data*>::is_always_lock_free &&
                  std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the audio thread must not take a lock");

// One channel; its own cache lines, so that a request on one channel does not disturb another.
struct alignas(64) channel {
    channel_requests requests;
    channel_view view;
    alignas(64) channel_playback playback;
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
    // when the audio thread takes the request. Waits until the channel's previous request (a
    // fade, or the start's volume) has been taken, for at most `patience`.
    fade_result fade_to(int ch, int32_t frames, stereo_volume v, std::chrono::nanoseconds patience);

    // Audio thread: mixes the next `frames` frames of every active channel into out
    // (interleaved stereo). Buffers longer than max_buffer_frames are mixed in pieces of it.
    void mix(int16_t* out, uint32_t frames);
    // The audio thread's side too (never at the same time as mix): takes the pending requests
    // as the next mix would, mixing nothing. An output that mixes only at game frames calls it
    // in between, so that a fade never waits for a frame. It plays nothing, so a sound of no
    // frames counts its plays at buffers only.
    void take_requests();

    // For tests: a channel's state as the requests so far leave it (the loop count of a start
    // that the audio thread has not taken yet is the start's own).
    struct snapshot {
        const sound_data* sound;
        int32_t loops;
        uint32_t position;
        int32_t fade_frames_left;
    };
    snapshot inspect(int ch);

private:
    void publish(int ch, const sound_data* sound, stereo_volume v, int32_t loops);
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

// Seconds (already single precision) as frames: truncated toward zero, at most INT32_MAX.
// seconds must be >= 0.
int32_t seconds_to_frames(float seconds);

} // namespace mixer
