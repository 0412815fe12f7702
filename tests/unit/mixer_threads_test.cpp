// The hand-off between the Lua thread and the audio thread: plays, stops and fades from this
// thread against a mixing thread that runs flat out, for a few seconds. Meant to run under
// ThreadSanitizer too; the checks here are what must hold whatever the interleaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "mixer/engine.h"

namespace {

using namespace std::chrono_literals;

TEST(MixerThreads, RequestsFromTheMainThreadAgainstARunningMixer)
{
    // Sounds of a constant sample each, so every output sample is a sum of known values.
    std::vector<std::vector<int16_t>> blocks;
    std::vector<mixer::sound_data> sounds;
    for (uint32_t frames : {0u, 1u, 10u, 255u, 300u, 5000u}) {
        blocks.emplace_back(2 * frames, int16_t(1));
    }
    for (auto& b : blocks)
        sounds.push_back({uint32_t(b.size() / 2), b.data()});

    mixer::engine e;
    std::atomic<bool> done{false};
    std::atomic<long> buffers{0};
    std::atomic<bool> bad_output{false};
    std::thread audio([&] {
        int16_t out[2 * mixer::max_buffer_frames];
        while (!done.load(std::memory_order_relaxed)) {
            e.mix(out, mixer::max_buffer_frames);
            // Volumes stay within [0, 1] and samples are 1: no sum can exceed the 64 channels.
            for (int16_t v : out)
                if (v < 0 || v > mixer::channel_count)
                    bad_output = true;
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::mt19937 rng(11);
    long plays = 0, fades = 0, stops = 0;
    // A few seconds, and on a loaded machine as long as it takes both threads to do enough.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + 3s ||
           ((buffers.load() <= 100 || plays + fades + stops <= 1000) && std::chrono::steady_clock::now() < start + 60s)) {
        const int ch = int(rng() % mixer::channel_count);
        switch (rng() % 4) {
        case 0: {
            const mixer::sound_data* s = &sounds[rng() % sounds.size()];
            const int got = e.play(s, {float(rng() % 2), 1.0f}, int32_t(rng() % 5) - 1);
            ASSERT_GE(got, -1);
            ASSERT_LT(got, mixer::channel_count);
            ++plays;
            break;
        }
        case 1: {
            // With the mixer running the slot always empties, however slowly the machine lets
            // it run: the patience is far beyond any scheduling delay.
            const auto r = e.fade_to(ch, int32_t(rng() % 3000), {0.5f, float(rng() % 2)}, 30s);
            ASSERT_NE(mixer::fade_result::timed_out, r);
            ++fades;
            break;
        }
        case 2:
            e.stop(ch);
            ++stops;
            break;
        default: {
            // Stop and restart at once: the new sound must start from its beginning with its
            // own play count, whatever the mixer was doing with the old one.
            e.stop(ch);
            const int got = e.play(&sounds[5], {1, 1}, 2);
            if (got >= 0) {
                const auto state = e.inspect(got);
                if (state.sound == &sounds[5]) {
                    ASSERT_LE(state.position, sounds[5].frames);
                    ASSERT_GE(state.loops, 1);
                    ASSERT_LE(state.loops, 2);
                }
            }
        }
        }
    }
    done = true;
    audio.join();
    EXPECT_FALSE(bad_output);
    EXPECT_GT(buffers.load(), 100);
    EXPECT_GT(plays + fades + stops, 1000);
}

// Stops and starts of one channel as fast as this thread can make them, each start of sound k
// at its own volume k: the mixer sees every start whole (sound k at volume k) or not at all,
// never the sound of one start with the volume of another.
TEST(MixerThreads, StartsAreSeenWholeOrNotAtAll)
{
    constexpr int kinds = 8;
    std::vector<std::vector<int16_t>> blocks;
    std::vector<mixer::sound_data> sounds;
    std::vector<int16_t> allowed = {0};
    for (int k = 0; k < kinds; ++k) {
        // A whole number of buffers: a repetition never ends inside a buffer.
        blocks.emplace_back(2 * 400 * mixer::max_buffer_frames, int16_t(1000 + k));
        const float volume = 1.0f + float(k) / 8;
        allowed.push_back(int16_t((1000 + k) * double(volume)));
    }
    for (auto& b : blocks)
        sounds.push_back({uint32_t(b.size() / 2), b.data()});

    mixer::engine e;
    std::atomic<bool> done{false};
    std::atomic<long> buffers{0}, torn{0}, mixed_within{0};
    std::thread audio([&] {
        int16_t out[2 * mixer::max_buffer_frames];
        while (!done.load(std::memory_order_relaxed)) {
            e.mix(out, mixer::max_buffer_frames);
            if (std::find(allowed.begin(), allowed.end(), out[0]) == allowed.end())
                ++torn;
            for (int16_t v : out)
                if (v != out[0])
                    ++mixed_within;
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::mt19937 rng(3);
    long starts = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + 2s ||
           (buffers.load() <= 1000 && std::chrono::steady_clock::now() < start + 60s)) {
        const int k = int(rng() % kinds);
        e.stop(0);
        ASSERT_EQ(0, e.play(&sounds[k], {1.0f + float(k) / 8, 1.0f + float(k) / 8}, 0));
        ++starts;
    }
    done = true;
    audio.join();
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(0, mixed_within.load());
    EXPECT_GT(buffers.load(), 1000);
    EXPECT_GT(starts, 1000);
}

// Stop followed by play of the same sound on the same channel, with the mixer paused between
// the two: the restart wins over everything the old play left behind.
TEST(MixerThreads, RestartOnTheSameChannelBeginsAfresh)
{
    std::vector<int16_t> block(2 * 300, 5);
    mixer::sound_data s{300, block.data()};
    mixer::engine e;
    int16_t out[2 * mixer::max_buffer_frames];
    ASSERT_EQ(0, e.play(&s, {1, 1}, 1));
    e.fade_to(0, 0, {0, 0}, 0s);
    e.mix(out, 256);
    e.fade_to(0, 0, {0, 0}, 0s);
    e.stop(0);
    ASSERT_EQ(0, e.play(&s, {1, 1}, 1));
    e.mix(out, 256);
    EXPECT_EQ(5, out[0]); // the new play at its own volume, from frame 0
    EXPECT_EQ(256u, e.inspect(0).position);
    e.mix(out, 256);
    EXPECT_EQ(5, out[2 * 43]);
    EXPECT_EQ(0, out[2 * 44]);
    EXPECT_FALSE(e.is_active(0));
}

} // namespace
