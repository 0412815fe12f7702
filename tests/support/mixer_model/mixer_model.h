/*
 * Adds up the channels in 32-bit accumulators, one frame at a time, and clips the sums to 16 bits
 * at the end. play only leaves a request on a free channel; the next mix resets that channel,
 * takes over the requested volume and then adds its samples. Position, fade and loop count stay in
 * the channel between calls, so a sound or a fade can span several blocks.
 */
#pragma once
// The mixing rules as they read, one frame at a time: the model that the engine's unit test
// holds it to, sample for sample, and the baseline of the mixer benchmark. Kept plain on
// purpose: it is the reference, not an implementation. Compile its users with
// -ffp-contract=off and the vectorizers off, so that it rounds exactly as written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "mixer/engine.h"

namespace mixer_model {

// A null sound marks a free channel. request_frames is -1 when no volume change is waiting, and 0
// asks for one without a fade.
struct model_channel {
    int restart = 0;
    const mixer::sound_data* sound = nullptr;
    int32_t loops = 0;
    int32_t request_frames = -1;
    mixer::stereo_volume request = {0, 0};
    uint32_t position = 0;
    int32_t fade_frames = 0, fade_left = 0;
    mixer::stereo_volume start = {0, 0}, end = {0, 0};
};

inline float model_interp(float t, float a, float b)
{
    return float(double(t) * b + (1.0 - double(t)) * a);
}

inline mixer::stereo_volume model_volume(const model_channel& c)
{
    // With fade_frames 4 and fade_left 3, t is 0.25, so a fade from 1 to 0 stands at 0.75.
    float t = c.fade_frames <= 0 ? 1.0f : float(1.0 - double(c.fade_left) / double(c.fade_frames));
    return {model_interp(t, c.start.left, c.end.left), model_interp(t, c.start.right, c.end.right)};
}

inline int32_t model_add(int32_t acc, int16_t sample, float volume)
{
    double product = double(sample) * double(volume);
    if (std::isnan(product))
        return acc;
    // The sum is cut toward zero, not the product: 1 plus -1.5 gives 0. The limits are tested
    // first because converting an out-of-range double to int32_t is undefined.
    double sum = double(acc) + product;
    if (sum >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (sum <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(sum);
}

struct model {
    model_channel ch[mixer::channel_count];
    std::vector<int32_t> acc;

    int play(const mixer::sound_data* s, mixer::stereo_volume v, int32_t loops)
    {
        for (int i = 0; i < mixer::channel_count; ++i) {
            if (ch[i].sound)
                continue;
            ch[i].restart = 1;
            ch[i].request = v;
            ch[i].loops = loops;
            ch[i].request_frames = 0;
            ch[i].sound = s;
            return i;
        }
        return -1;
    }

    // Mixes `frames` stereo frames into out.
    void mix(int16_t* out, uint32_t frames)
    {
        acc.assign(2 * frames, 0);
        for (model_channel& c : ch) {
            const mixer::sound_data* s = c.sound;
            if (!s)
                continue;
            if (c.restart) {
                c.restart = 0;
                c.position = 0;
                c.fade_frames = c.fade_left = 0;
                c.start = c.end = {1, 1};
            }
            if (c.request_frames >= 0) {
                // Read before end and the fade counters change, so a new fade sets out from the
                // volume the old one has reached.
                c.start = model_volume(c);
                c.end = c.request;
                c.fade_frames = c.fade_left = c.request_frames;
                c.request_frames = -1;
            }
            // A call mixes no further than the sound's end: a looping sound of 100 frames fills
            // 100 of 256 and starts over at the next call.
            uint32_t n = std::min(s->frames - c.position, frames);
            for (uint32_t j = 0; j < n; ++j) {
                mixer::stereo_volume v = model_volume(c);
                acc[2 * j] = model_add(acc[2 * j], s->samples[2 * (c.position + j)], v.left);
                acc[2 * j + 1] = model_add(acc[2 * j + 1], s->samples[2 * (c.position + j) + 1], v.right);
                if (c.fade_left > 0)
                    --c.fade_left;
            }
            c.position += n;
            if (c.position == s->frames) {
                // loops 2 plays twice: the first end leaves 1 and rewinds, the second leaves 0 and
                // frees the channel. 0 or less repeats without end.
                if (c.loops <= 0)
                    c.position = 0;
                else if (--c.loops == 0)
                    c.sound = nullptr;
                else
                    c.position = 0;
            }
        }
        for (uint32_t i = 0; i < 2 * frames; ++i)
            out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
    }

    std::vector<int16_t> mix(uint32_t frames)
    {
        std::vector<int16_t> out(2 * frames);
        mix(out.data(), frames);
        return out;
    }
};

} // namespace mixer_model
