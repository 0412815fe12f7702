#include "mixer/engine.h"

#include "mixer/mix_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <thread>

#include "common/number_conversions.h"

namespace mixer {
namespace {

// Largest |accumulator| that the fast path lets a buffer reach: below 2^31 with a margin for
// the double rounding of the sums.
constexpr double fast_path_limit = 2147483520.0;
// Relative slack over max(|start|, |end|) for the volumes of a fade, covering their roundings.
constexpr double fade_bound_slack = 1.0 + 1.0 / (1 << 20);

} // namespace

int32_t seconds_to_frames(float seconds)
{
    return numconv::saturate_to_int32(static_cast<double>(seconds) * frames_per_second);
}

void engine::stop_all()
{
    for (int ch = 0; ch < channel_count; ++ch)
        stop(ch);
}

// The sequence lock's write: the odd count first, the fields (release: none of them can be
// seen before the odd count), then the even count.
void engine::publish(int ch, const sound_data* sound, stereo_volume v, int32_t loops)
{
    channel_requests& r = channels_[ch].requests;
    channel_view& view = channels_[ch].view;
    r.seq.store(view.seq + 1, std::memory_order_relaxed);
    r.sound.store(sound, std::memory_order_release);
    r.left.store(v.left, std::memory_order_release);
    r.right.store(v.right, std::memory_order_release);
    r.loops.store(loops, std::memory_order_release);
    view.seq += 2;
    r.seq.store(view.seq, std::memory_order_release);
    view.sound = sound;
    if (sound) {
        view.start_seq = view.seq;
        view.start_loops = loops;
    }
}

int engine::play(const sound_data* sound, stereo_volume v, int32_t loops)
{
    for (int ch = 0; ch < channel_count; ++ch) {
        if (is_active(ch))
            continue;
        publish(ch, sound, v, loops);
        return ch;
    }
    return -1;
}

bool engine::is_active(int ch)
{
    const channel& c = channels_[ch];
    return c.view.sound && c.requests.ended.load(std::memory_order_acquire) != c.view.seq;
}

void engine::stop(int ch)
{
    if (is_active(ch))
        publish(ch, nullptr, {0, 0}, 0);
}

fade_result engine::fade_to(int ch, int32_t frames, stereo_volume v, std::chrono::nanoseconds patience)
{
    channel_requests& r = channels_[ch].requests;
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // A channel that ends while we wait has nothing left to fade.
        if (!is_active(ch))
            return fade_result::channel_free;
        // The slot is free once the audio thread has taken the start (and with it, dropped any
        // fade asked before it) and the last fade.
        if (r.taken.load(std::memory_order_acquire) == channels_[ch].view.seq &&
            r.fade_frames.load(std::memory_order_acquire) < 0) {
            r.fade_left.store(v.left, std::memory_order_relaxed);
            r.fade_right.store(v.right, std::memory_order_relaxed);
            r.fade_frames.store(frames, std::memory_order_release);
            return fade_result::requested;
        }
        if (std::chrono::steady_clock::now() >= give_up)
            return fade_result::timed_out;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

engine::snapshot engine::inspect(int ch)
{
    const channel& c = channels_[ch];
    // In this order: a loop count read after the start was seen taken is the start's or a
    // later one, and one that reached 0 at the end comes with the end (the audio thread
    // reports the end before it writes the count).
    const bool start_taken = c.requests.taken.load(std::memory_order_acquire) >= c.view.start_seq;
    const int32_t loops = c.playback.loops.load(std::memory_order_acquire);
    const bool active = is_active(ch);
    return {active ? c.view.sound : nullptr, start_taken ? loops : c.view.start_loops,
            c.playback.position.load(std::memory_order_relaxed),
            c.playback.fade_frames_left.load(std::memory_order_relaxed)};
}

void engine::take_requests()
{
    int16_t none[2];
    mix_buffer(none, 0);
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
        channel_requests& r = c.requests;
        channel_playback& p = c.playback;
        // The request that this buffer takes: the volume of a start, or a fade.
        int32_t request_frames = -1;
        stereo_volume request_volume = {0, 0};

        const uint64_t seq = r.seq.load(std::memory_order_acquire);
        if (seq != p.seen) {
            if (seq & 1)
                continue; // the Lua thread is writing: the next buffer takes it
            const sound_data* sound = r.sound.load(std::memory_order_acquire);
            const stereo_volume v = {r.left.load(std::memory_order_acquire), r.right.load(std::memory_order_acquire)};
            const int32_t loops = r.loops.load(std::memory_order_acquire);
            if (r.seq.load(std::memory_order_relaxed) != seq)
                continue; // overwritten as we read it: likewise
            p.seen = seq;
            p.sound = sound;
            // A fade asked before this start or stop is void: the Lua thread asks for none
            // until it sees this one taken.
            r.fade_frames.store(-1, std::memory_order_relaxed);
            if (sound) {
                p.position.store(0, std::memory_order_relaxed);
                p.fade_frames = 0;
                p.fade_frames_left.store(0, std::memory_order_relaxed);
                p.fade_start = p.fade_end = {1.0f, 1.0f};
                p.loops.store(loops, std::memory_order_relaxed);
                // The start's volume, as a fade of no frames.
                request_frames = 0;
                request_volume = v;
            }
            r.taken.store(seq, std::memory_order_release);
        }
        const sound_data* sound = p.sound;
        if (!sound)
            continue;
        if (request_frames < 0) {
            request_frames = r.fade_frames.load(std::memory_order_acquire);
            if (request_frames >= 0) {
                request_volume = {r.fade_left.load(std::memory_order_relaxed),
                                  r.fade_right.load(std::memory_order_relaxed)};
                r.fade_frames.store(-1, std::memory_order_release);
            }
        }

        uint32_t position = p.position.load(std::memory_order_relaxed);
        int32_t fade_frames_left = p.fade_frames_left.load(std::memory_order_relaxed);
        if (request_frames >= 0) {
            const float t = fade_t(fade_frames_left, p.fade_frames);
            p.fade_start = {interp(t, p.fade_start.left, p.fade_end.left),
                            interp(t, p.fade_start.right, p.fade_end.right)};
            p.fade_end = request_volume;
            p.fade_frames = fade_frames_left = request_frames;
        }

        const uint32_t n = std::min(sound->frames - position, frames);
        if (n > 0) {
            // A bound of the magnitude of this buffer's volumes (NaN when one isn't a number)
            // decides whether the sums can leave the int32 range.
            const int16_t* samples = sound->samples + 2 * static_cast<size_t>(position);
            const bool fading = p.fade_frames > 0 && fade_frames_left > 0;
            float left = 0, right = 0;
            double bound;
            if (fading) {
                const stereo_volume& a = p.fade_start;
                const stereo_volume& b = p.fade_end;
                bound = std::max({std::fabs(a.left), std::fabs(a.right), std::fabs(b.left), std::fabs(b.right)}) *
                        fade_bound_slack;
                if (std::isnan(a.left) || std::isnan(a.right) || std::isnan(b.left) || std::isnan(b.right))
                    bound = NAN;
            } else {
                const float t = fade_t(fade_frames_left, p.fade_frames);
                left = interp(t, p.fade_start.left, p.fade_end.left);
                right = interp(t, p.fade_start.right, p.fade_end.right);
                bound = std::isnan(left) || std::isnan(right) ? NAN : std::max(std::fabs(left), std::fabs(right));
            }
            const double reach = bound * 32768.0;
            const bool fast = acc_bound + reach <= fast_path_limit;
            acc_bound = fast ? acc_bound + reach : INFINITY;
            if (fading) {
                if (fast)
                    kernels::fade(acc, samples, n, fade_frames_left, p.fade_frames, p.fade_start, p.fade_end);
                else
                    kernels::fade_saturating(acc, samples, n, fade_frames_left, p.fade_frames, p.fade_start,
                                             p.fade_end);
                fade_frames_left -= static_cast<int32_t>(std::min<uint32_t>(n, fade_frames_left));
            } else if (fast) {
                kernels::constant(acc, samples, n, left, right);
            } else {
                kernels::constant_saturating(acc, samples, n, left, right);
            }
        }
        p.fade_frames_left.store(fade_frames_left, std::memory_order_relaxed);

        position += n;
        // Only a buffer that has frames plays a sound: one of no frames would otherwise count a
        // play at every take_requests, as often as the caller's clock allows.
        if (position == sound->frames && frames > 0) {
            const int32_t loops = p.loops.load(std::memory_order_relaxed);
            if (loops <= 0) {
                position = 0;
            } else if (loops == 1) {
                // The end first: whoever sees the count at 0 sees the channel free (inspect).
                p.sound = nullptr;
                r.ended.store(p.seen, std::memory_order_release);
                p.loops.store(0, std::memory_order_release);
            } else {
                p.loops.store(loops - 1, std::memory_order_relaxed);
                position = 0;
            }
        }
        p.position.store(position, std::memory_order_relaxed);
    }

    for (uint32_t i = 0; i < 2 * frames; ++i)
        out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768.0, 32767.0));
}

} // namespace mixer
