// The WAV file output: exact frame counts per game frame, a valid header after every frame,
// and the mix itself in the file.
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

TEST(WavOutput, GameFramesDriveTheMixIntoAValidFile)
{
    // A name of its own: the same test of another build tree may run at the same time.
    std::string path = testing::TempDir() + "wav_output_test.XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_NE(-1, fd) << path;
    close(fd);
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
