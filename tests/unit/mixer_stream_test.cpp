// The output stream on a real device (run under with-test-env.sh --audio): what a failed stop
// leaves behind is closed by the next start, so two streams never mix at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <portaudio.h>

#include "mixer/audio_stream.h"
#include "mixer/engine.h"

namespace {

using namespace std::chrono_literals;

int failing_stop(void*)
{
    return paInternalError; // and the stream goes on running
}

// Waits, on stream time, until channel 0 of e (which loops a long sound, so its position grows
// by every buffer mixed) has mixed at least `frames` frames beyond position `from`. False if
// that takes longer than any stream could.
bool mixes(mixer::engine& e, uint32_t from, uint32_t frames)
{
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (e.inspect(0).position < from + frames) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(MixerStream, StartAfterAFailedStopClosesTheOldStreamFirst)
{
    constexpr uint32_t frames = 44100 * 10; // longer than the test: the position never wraps
    std::vector<int16_t> block(2 * frames, 1);
    const mixer::sound_data sound{frames, block.data()};
    mixer::engine first, second;
    ASSERT_EQ(0, first.play(&sound, {1, 1}, 0));
    ASSERT_EQ(0, second.play(&sound, {1, 1}, 0));

    ASSERT_EQ(nullptr, mixer::start_output(first));
    ASSERT_TRUE(mixes(first, 0, 4 * mixer::max_buffer_frames));

    EXPECT_STREQ(Pa_GetErrorText(paInternalError), mixer::stop_output(failing_stop));
    // The stream that failed to stop is still open and mixing.
    ASSERT_TRUE(mixes(first, first.inspect(0).position, 4 * mixer::max_buffer_frames));

    ASSERT_EQ(nullptr, mixer::start_output(second));
    const uint32_t old_stream_at = first.inspect(0).position;
    // Many buffers on the new stream, none on the old one.
    ASSERT_TRUE(mixes(second, 0, 40 * mixer::max_buffer_frames));
    EXPECT_EQ(old_stream_at, first.inspect(0).position);
    EXPECT_EQ(nullptr, mixer::stop_output());
}

} // namespace
