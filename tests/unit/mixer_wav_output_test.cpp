// The WAV file output: exact frame counts per game frame, a valid header after every frame,
// and the mix itself in the file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "mixer/engine.h"
#include "mixer/wav_output.h"
#include "run_control/frame_events.h"

namespace {

TEST(WavOutput, EachSecondOfGameFramesHoldsExactlyOneSecondOfAudio)
{
    for (int fps : {1, 7, 24, 30, 60, 144, 1000}) {
        uint64_t total = 0;
        for (long frame = 0; frame < 3L * fps; ++frame)
            total += mixer::wav_output::frames_for_game_frame(frame, fps);
        EXPECT_EQ(3u * 44100u, total) << fps << " frames a second";
    }
    // A frame far into a long run: no overflow, still the even share.
    EXPECT_EQ(735u, mixer::wav_output::frames_for_game_frame(2000000000L, 60));
}

std::vector<unsigned char> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A new empty file named after stem, or "" (a failure is added). A name of its own: the same
// test of another build tree may run at the same time.
std::string own_temp_file(const char* stem)
{
    std::string path = testing::TempDir() + stem + ".XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd == -1) {
        ADD_FAILURE() << "can't make " << path;
        return "";
    }
    close(fd);
    return path;
}

TEST(WavOutput, GameFramesDriveTheMixIntoAValidFile)
{
    const std::string path = own_temp_file("wav_output_test");
    ASSERT_FALSE(path.empty());
    static int16_t samples[2 * 2000];
    for (int i = 0; i < 2000; ++i)
        samples[2 * i] = samples[2 * i + 1] = 1000;
    static const mixer::sound_data sound{2000, samples};
    static mixer::engine e;
    mixer::wav_output::start(e, path, 30);
    ASSERT_TRUE(mixer::wav_output::running());
    ASSERT_EQ(0, e.play(&sound, {0.5f, 1.0f}, 1));
    for (int frame = 0; frame < 3; ++frame) {
        run_control::frame_shown();
        const std::vector<unsigned char> file = read_all(path);
        ASSERT_EQ(44u + 1470u * 4u * (frame + 1), file.size());
        EXPECT_EQ(file.size() - 44, le32(file, 40)) << "data size after frame " << frame;
        EXPECT_EQ(file.size() - 8, le32(file, 4));
    }
    mixer::wav_output::stop();
    EXPECT_FALSE(mixer::wav_output::running());
    const std::vector<unsigned char> file = read_all(path);
    const auto* pcm = reinterpret_cast<const int16_t*>(file.data() + 44);
    EXPECT_EQ(500, pcm[0]);
    EXPECT_EQ(1000, pcm[1]);
    EXPECT_EQ(500, pcm[2 * 1999]);
    EXPECT_EQ(0, pcm[2 * 2000]) << "the sound played once";
    unlink(path.c_str());
}

// Paced in real time, the output's thread mixes while this one starts, stops and fades
// channels as fast as it can (the ThreadSanitizer tree runs this too). Whatever the timing,
// the file is valid whole and holds only what those requests can make: every sample a sum of
// up to eight channels of 1000 at volume 1.
TEST(WavOutput, RealTimePacingMixesWhileRequestsArrive)
{
    const std::string path = own_temp_file("wav_output_paced");
    ASSERT_FALSE(path.empty());
    static int16_t samples[2 * 300];
    for (int16_t& sample : samples)
        sample = 1000;
    static const mixer::sound_data sound{300, samples};
    static mixer::engine e;
    mixer::wav_output::start(e, path, 0);
    ASSERT_TRUE(mixer::wav_output::running());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        const int ch = e.play(&sound, {1, 1}, round % 3);
        if (ch < 0)
            continue;
        // A fade from volume 1 to 1 changes no sample; it goes through the hand-off all the same.
        e.fade_to(ch, 100, {1, 1}, std::chrono::milliseconds(50));
        if (ch >= 7 || round % 5 == 0)
            e.stop(ch);
    }
    for (int ch = 0; ch < mixer::channel_count; ++ch)
        e.stop(ch);
    mixer::wav_output::stop();
    EXPECT_FALSE(mixer::wav_output::running());

    const std::vector<unsigned char> file = read_all(path);
    ASSERT_GE(file.size(), 44u + 256u * 4u) << "at least the first buffer";
    EXPECT_EQ(file.size() - 44, le32(file, 40));
    EXPECT_EQ(file.size() - 8, le32(file, 4));
    EXPECT_EQ(0u, (file.size() - 44) % (256 * 4)) << "whole buffers only";
    const auto* pcm = reinterpret_cast<const int16_t*>(file.data() + 44);
    const size_t count = (file.size() - 44) / 2;
    size_t sounding = 0;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(pcm[i] % 1000 == 0 && pcm[i] >= 0 && pcm[i] <= 8000) << "sample " << i << ": " << pcm[i];
        sounding += pcm[i] != 0;
    }
    EXPECT_GT(sounding, 0u);
    unlink(path.c_str());
}

// mixer.uninit() then mixer.init() on the fixed clock: one file, the frames shown in between
// as silence, so the sound after the second start is at its frame; frames shown after the
// last stop add nothing.
TEST(WavOutput, StoppedStretchesOnTheFixedClockAreSilenceAtTheirFrames)
{
    const std::string path = own_temp_file("wav_output_restart");
    ASSERT_FALSE(path.empty());
    static int16_t samples[2 * 100];
    for (int16_t& sample : samples)
        sample = 700;
    static const mixer::sound_data sound{100, samples};
    static mixer::engine e;
    const uint32_t per_frame = 44100 / 30;
    // Frames: 2 with the mixer, 3 without, 2 with it again, 4 after it stopped for good.
    for (const int frames : {2, 3, 2, 4}) {
        const bool mixing = frames == 2;
        if (mixing) {
            mixer::wav_output::start(e, path, 30);
            ASSERT_TRUE(mixer::wav_output::running());
            ASSERT_EQ(0, e.play(&sound, {1, 1}, 1));
        }
        for (int frame = 0; frame < frames; ++frame)
            run_control::frame_shown();
        if (mixing)
            mixer::wav_output::stop();
    }
    const std::vector<unsigned char> file = read_all(path);
    ASSERT_EQ(44u + 7u * per_frame * 4u, file.size());
    EXPECT_EQ(file.size() - 44, le32(file, 40));
    const auto* pcm = reinterpret_cast<const int16_t*>(file.data() + 44);
    for (uint32_t frame = 0; frame < 7 * per_frame; ++frame) {
        const bool sounding = frame < 100 || (frame >= 5 * per_frame && frame < 5 * per_frame + 100);
        ASSERT_EQ(sounding ? 700 : 0, pcm[2 * frame]) << "frame " << frame;
    }
    unlink(path.c_str());
}

// Stopped and started again in real time, the output goes on in the same file after what it
// already holds, in whole buffers.
TEST(WavOutput, ARestartInRealTimeKeepsTheFile)
{
    const std::string path = own_temp_file("wav_output_restart_paced");
    ASSERT_FALSE(path.empty());
    static int16_t samples[2 * 100];
    for (int16_t& sample : samples)
        sample = 900;
    static const mixer::sound_data sound{100, samples};
    static mixer::engine e;
    mixer::wav_output::start(e, path, 0);
    ASSERT_EQ(0, e.play(&sound, {1, 1}, 1));
    // The pacing thread mixes a buffer each 5.8 ms: wait until the sound is in the file.
    const auto sounding = [](const std::vector<unsigned char>& file) {
        size_t n = 0;
        for (size_t at = 44; at + 1 < file.size(); at += 2)
            n += file[at] == (900 & 0xFF) && file[at + 1] == (900 >> 8);
        return n;
    };
    std::vector<unsigned char> first;
    for (int tries = 0; tries < 10000 && sounding(first) < 200; ++tries) {
        usleep(1000);
        first = read_all(path);
    }
    mixer::wav_output::stop();
    first = read_all(path);
    mixer::wav_output::start(e, path, 0);
    mixer::wav_output::stop();
    const std::vector<unsigned char> file = read_all(path);
    ASSERT_GE(file.size(), first.size());
    EXPECT_EQ(file.size() - 44, le32(file, 40));
    EXPECT_EQ(0u, (file.size() - 44) % (256 * 4)) << "whole buffers only";
    EXPECT_TRUE(std::equal(first.begin() + 44, first.end(), file.begin() + 44)) << "the first stretch is kept";
    EXPECT_EQ(200u, sounding(file)) << "the sound, once";
    unlink(path.c_str());
}

TEST(WavOutput, AnUnwritableFileLeavesTheMixRunning)
{
    static mixer::engine e;
    testing::internal::CaptureStderr();
    mixer::wav_output::start(e, "/nonexistent/dir/out.wav", 60);
    run_control::frame_shown();
    mixer::wav_output::stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("can't write '/nonexistent/dir/out.wav'")) << said;
}

} // namespace
