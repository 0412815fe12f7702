#include "mixer/engine.h"

#include "mixer/mix_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <thread>

namespace mixer {
namespace {

// Largest |accumulator| that the fast path lets a buffer reach: below 2^31 with a margin for
// the double rounding of the sums.
constexpr double fast_path_limit = 2147483520.0;
// Relative slack over max(|start|, |end|) for the volumes of a fade, covering their roundings.
constexpr double fade_bound_slack = 1.0 + 1.0 / (1 << 20);

} // namespace

float to_single(double x)
{
    // Half a unit in the last place above FLT_MAX: from there on the nearest float is infinity.
    constexpr double overflow = static_cast<double>(FLT_MAX) + 0x1p103;
    if (x >= overflow)
        return INFINITY;
    if (x <= -overflow)
        return -INFINITY;
    return static_cast<float>(x);
}

int32_t seconds_to_frames(float seconds)
{
    const double frames = static_cast<double>(seconds) * frames_per_second;
    return frames >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(frames);
}

void engine::stop_all()
{
    for (channel& c : channels_) {
        std::lock_guard guard(c.lock);
        c.sound = nullptr;
    }
}

int engine::play(const sound_data* sound, stereo_volume v, int32_t loops)
{
    for (int ch = 0; ch < channel_count; ++ch) {
        channel& c = channels_[ch];
        std::lock_guard guard(c.lock);
        if (c.sound)
            continue;
        c.restart_request = 1;
        c.fade_request_volume = v;
        c.loops = loops;
        c.fade_request_frames = 0;
        c.sound = sound;
        return ch;
    }
    return -1;
}

bool engine::is_active(int ch)
{
    channel& c = channels_[ch];
    std::lock_guard guard(c.lock);
    return c.sound != nullptr;
}

void engine::stop(int ch)
{
    channel& c = channels_[ch];
    std::lock_guard guard(c.lock);
    c.sound = nullptr;
}

fade_result engine::fade_to(int ch, int32_t frames, stereo_volume v, std::chrono::nanoseconds patience)
{
    channel& c = channels_[ch];
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        {
            std::lock_guard guard(c.lock);
            // A channel that ends while we wait has nothing left to fade.
            if (!c.sound)
                return fade_result::channel_free;
            if (c.fade_request_frames < 0) {
                c.fade_request_volume = v;
                c.fade_request_frames = frames;
                return fade_result::requested;
            }
        }
        if (std::chrono::steady_clock::now() >= give_up)
            return fade_result::timed_out;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

engine::snapshot engine::inspect(int ch)
{
    channel& c = channels_[ch];
    std::lock_guard guard(c.lock);
    return {c.sound, c.loops, c.position, c.fade_frames_left};
}

namespace {

// A start resets the playback state; a fade starts from the volume reached so far.
void take_channel_requests(channel& c)
{
    if (c.restart_request) {
        c.restart_request = 0;
        c.position = 0;
        c.fade_frames = 0;
        c.fade_frames_left = 0;
        c.fade_start = c.fade_end = {1.0f, 1.0f};
    }
    if (c.fade_request_frames >= 0) {
        const float t = fade_t(c.fade_frames_left, c.fade_frames);
        c.fade_start = {interp(t, c.fade_start.left, c.fade_end.left),
                        interp(t, c.fade_start.right, c.fade_end.right)};
        c.fade_end = c.fade_request_volume;
        c.fade_frames = c.fade_frames_left = c.fade_request_frames;
        c.fade_request_frames = -1;
    }
}

} // namespace

void engine::take_requests()
{
    for (channel& c : channels_) {
        std::lock_guard guard(c.lock);
        if (c.sound)
            take_channel_requests(c);
    }
}

void engine::mix(int16_t* out, uint32_t frames)
{
    while (frames > 0) {
        const uint32_t n = std::min(frames, max_buffer_frames);
        mix_buffer(out, n);
        out += 2 * n;
        frames -= n;
    }
}

void engine::mix_buffer(int16_t* out, uint32_t frames)
{
    double* acc = calc_buffer_;
    std::fill(acc, acc + 2 * frames, 0.0);
    // An upper bound of |acc| so far; infinite once a channel had to saturate.
    double acc_bound = 0;

    for (channel& c : channels_) {
        std::lock_guard guard(c.lock);
        const sound_data* sound = c.sound;
        if (!sound)
            continue;
        take_channel_requests(c);

        const uint32_t n = std::min(sound->frames - c.position, frames);
        if (n > 0) {
            // A bound of the magnitude of this buffer's volumes (NaN when one isn't a number)
            // decides whether the sums can leave the int32 range.
            const int16_t* samples = sound->samples + 2 * static_cast<size_t>(c.position);
            const bool fading = c.fade_frames > 0 && c.fade_frames_left > 0;
            float left = 0, right = 0;
            double bound;
            if (fading) {
                const stereo_volume& a = c.fade_start;
                const stereo_volume& b = c.fade_end;
                bound = std::max({std::fabs(a.left), std::fabs(a.right), std::fabs(b.left), std::fabs(b.right)}) *
                        fade_bound_slack;
                if (std::isnan(a.left) || std::isnan(a.right) || std::isnan(b.left) || std::isnan(b.right))
                    bound = NAN;
            } else {
                const float t = fade_t(c.fade_frames_left, c.fade_frames);
                left = interp(t, c.fade_start.left, c.fade_end.left);
                right = interp(t, c.fade_start.right, c.fade_end.right);
                bound = std::isnan(left) || std::isnan(right) ? NAN : std::max(std::fabs(left), std::fabs(right));
            }
            const double reach = bound * 32768.0;
            const bool fast = acc_bound + reach <= fast_path_limit;
            acc_bound = fast ? acc_bound + reach : INFINITY;
            if (fading) {
                if (fast)
                    kernels::fade(acc, samples, n, c.fade_frames_left, c.fade_frames, c.fade_start, c.fade_end);
                else
                    kernels::fade_saturating(acc, samples, n, c.fade_frames_left, c.fade_frames, c.fade_start,
                                             c.fade_end);
                c.fade_frames_left -= static_cast<int32_t>(std::min<uint32_t>(n, c.fade_frames_left));
            } else if (fast) {
                kernels::constant(acc, samples, n, left, right);
            } else {
                kernels::constant_saturating(acc, samples, n, left, right);
            }
        }

        c.position += n;
        if (c.position == sound->frames) {
            if (c.loops <= 0) {
                c.position = 0;
            } else if (--c.loops == 0) {
                c.sound = nullptr;
            } else {
                c.position = 0;
            }
        }
    }

    for (uint32_t i = 0; i < 2 * frames; ++i)
        out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768.0, 32767.0));
}

} // namespace mixer
