// The MINLUA_ variables: good values taken, bad ones refused with the variable named.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "run_control/run_settings.h"

namespace {

std::map<std::string, std::string> environment;

const char* lookup(const char* name)
{
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(RunSettings, NothingSetChangesNothing)
{
    environment = {};
    run_control::settings s;
    std::string error;
    ASSERT_TRUE(run_control::parse(lookup, "/here", s, error));
    EXPECT_EQ(0, s.frames);
    EXPECT_FALSE(s.fixed_clock());
    EXPECT_TRUE(s.screenshot.empty() && s.record.empty() && s.replay.empty() && s.audio_out.empty());
}

TEST(RunSettings, ValuesAreTakenAndPathsMadeAbsolute)
{
    environment = {{"MINLUA_FRAMES", "120"},          {"MINLUA_FPS", "60"},
                   {"MINLUA_SCREENSHOT", "out/a.png"}, {"MINLUA_SCREENSHOT_FRAMES", "60,10,60"},
                   {"MINLUA_REPLAY", "/abs/in.log"},   {"MINLUA_AUDIO_OUT", "a.wav"}};
    run_control::settings s;
    std::string error;
    ASSERT_TRUE(run_control::parse(lookup, "/here", s, error)) << error;
    EXPECT_EQ(120, s.frames);
    EXPECT_EQ(60, s.fps);
    EXPECT_EQ("/here/out/a.png", s.screenshot);
    EXPECT_EQ((std::vector<int>{10, 60}), s.screenshot_frames);
    EXPECT_EQ("/abs/in.log", s.replay);
    EXPECT_EQ("/here/a.wav", s.audio_out);
}

TEST(RunSettings, BadValuesAreRefusedNamingTheVariable)
{
    const std::map<std::string, std::string> cases[] = {
        {{"MINLUA_FRAMES", "ten"}},       {{"MINLUA_FRAMES", "0"}},     {{"MINLUA_FRAMES", "-5"}},
        {{"MINLUA_FRAMES", "1e3"}},       {{"MINLUA_FRAMES", " 5"}},    {{"MINLUA_FRAMES", "1000000001"}},
        {{"MINLUA_FPS", "1001"}},         {{"MINLUA_FPS", "29.97"}},    {{"MINLUA_FPS", "99999999999999999999"}},
        {{"MINLUA_SCREENSHOT_FRAMES", "1,,2"}, {"MINLUA_SCREENSHOT", "a.png"}},
        {{"MINLUA_SCREENSHOT_FRAMES", "5"}},
        {{"MINLUA_RECORD", "a"}, {"MINLUA_REPLAY", "b"}},
    };
    for (const auto& c : cases) {
        environment = c;
        run_control::settings s;
        std::string error;
        EXPECT_FALSE(run_control::parse(lookup, "/here", s, error)) << c.begin()->second;
        EXPECT_NE(std::string::npos, error.find(c.begin()->first)) << error;
    }
}

TEST(RunSettings, FrameScreenshotNames)
{
    EXPECT_EQ("/a/shot-12.png", run_control::screenshot_path_for_frame("/a/shot.png", 12));
    EXPECT_EQ("/a.b/shot-3", run_control::screenshot_path_for_frame("/a.b/shot", 3));
    EXPECT_EQ("/a/.hidden-3", run_control::screenshot_path_for_frame("/a/.hidden", 3));
}

} // namespace
