// The MINLUA_ variables: good values taken, bad ones refused with the variable named.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

#include "run_control/run_settings.h"

namespace {

// Feeds made-up variables to run_control::parse and checks the settings or the error that come
// back, without touching the process environment. A test fills this map, passes lookup to parse
// with a starting directory, then reads the settings. The map is shared by the tests, so it has to
// be assigned before each parse or the values of an earlier case would still be there. Whether two
// settings name one file is a separate step after parse, tested on real files and links in a
// temporary directory. The last test checks only how a frame number is put into a screenshot name.
std::map<std::string, std::string> environment;

// Returns null for an unset variable but "" for one set to nothing, so parse can tell them apart.
// The pointer leads into the map's own string and holds only until that entry is changed or
// removed.
const char* lookup(const char* name)
{
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(RunSettings, NothingSetChangesNothing)
{
    // Empties what an earlier test in the same process may have left.
    environment = {};
    run_control::settings s;
    std::string error;
    ASSERT_TRUE(run_control::parse(lookup, "/here", s, error));
    // 0 can only mean that no count was given, since an explicit MINLUA_FRAMES=0 is refused.
    EXPECT_EQ(0, s.frames);
    EXPECT_FALSE(s.fixed_clock());
    EXPECT_TRUE(s.screenshot.empty() && s.record.empty() && s.replay.empty() && s.audio_out.empty());
    EXPECT_FALSE(s.handler_errors);
}

TEST(RunSettings, HandlerErrorsIsASwitch)
{
    // An empty value counts as off, like "0". Other text, such as "yes" or "2", is an error and
    // not a guess at on or off.
    for (const auto& [value, on] : {std::pair{"1", true}, std::pair{"0", false}, std::pair{"", false}}) {
        environment = {{"MINLUA_HANDLER_ERRORS", value}};
        run_control::settings s;
        std::string error;
        ASSERT_TRUE(run_control::parse(lookup, "/here", s, error)) << error;
        EXPECT_EQ(on, s.handler_errors) << value;
    }
}

// Only a recording on the fixed clock is paced to real time: replays and plain fixed-clock runs
// go as fast as they can.
TEST(RunSettings, OnlyARecordingOnTheFixedClockIsPaced)
{
    // Both conditions are needed, so the rows drop or swap one at a time: a fixed clock with a
    // replay or alone is not paced, nor is a recording without MINLUA_FPS.
    const std::pair<std::map<std::string, std::string>, bool> cases[] = {
        {{{"MINLUA_FPS", "60"}, {"MINLUA_RECORD", "/a.log"}}, true},
        {{{"MINLUA_FPS", "60"}, {"MINLUA_REPLAY", "/a.log"}}, false},
        {{{"MINLUA_FPS", "60"}}, false},
        {{{"MINLUA_RECORD", "/a.log"}}, false},
    };
    for (const auto& [variables, paced] : cases) {
        environment = variables;
        run_control::settings s;
        std::string error;
        ASSERT_TRUE(run_control::parse(lookup, "/here", s, error)) << error;
        EXPECT_EQ(paced, s.paced());
    }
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
    // The list "60,10,60" comes back sorted and without the repeat. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<int>{10, 60}), s.screenshot_frames);
    // An absolute path is taken as it is; only relative ones get the starting directory in front.
    EXPECT_EQ("/abs/in.log", s.replay);
    EXPECT_EQ("/here/a.wav", s.audio_out);
}

TEST(RunSettings, BadValuesAreRefusedNamingTheVariable)
{
    // Numbers must be plain whole digits: no exponent, fraction, sign or leading blank, and a
    // value too big for 64 bits must fail instead of wrapping into range. The pairs cover an empty
    // list item and two variables that exclude each other; a frame list without MINLUA_SCREENSHOT
    // is refused as well.
    const std::map<std::string, std::string> cases[] = {
        {{"MINLUA_FRAMES", "ten"}},       {{"MINLUA_FRAMES", "0"}},     {{"MINLUA_FRAMES", "-5"}},
        {{"MINLUA_FRAMES", "1e3"}},       {{"MINLUA_FRAMES", " 5"}},    {{"MINLUA_FRAMES", "1000000001"}},
        {{"MINLUA_FPS", "1001"}},         {{"MINLUA_FPS", "29.97"}},    {{"MINLUA_FPS", "99999999999999999999"}},
        {{"MINLUA_SCREENSHOT_FRAMES", "1,,2"}, {"MINLUA_SCREENSHOT", "a.png"}},
        {{"MINLUA_SCREENSHOT_FRAMES", "5"}},
        {{"MINLUA_RECORD", "a"}, {"MINLUA_REPLAY", "b"}},
        {{"MINLUA_HANDLER_ERRORS", "yes"}}, {{"MINLUA_HANDLER_ERRORS", "2"}}, {{"MINLUA_HANDLER_ERRORS", " 1"}},
    };
    for (const auto& c : cases) {
        environment = c;
        run_control::settings s;
        std::string error;
        EXPECT_FALSE(run_control::parse(lookup, "/here", s, error)) << c.begin()->second;
        // begin() is the first name in key order, not the first written. For the recording and
        // replay pair that is MINLUA_RECORD. For the frame list with a screenshot it is
        // MINLUA_SCREENSHOT, which is also found inside MINLUA_SCREENSHOT_FRAMES.
        EXPECT_NE(std::string::npos, error.find(c.begin()->first)) << error;
    }
}

TEST(RunSettings, RelativePathsNeedAStartingDirectory)
{
    // An empty base directory: the one the host was started in could not be resolved.
    for (const char* name : {"MINLUA_SCREENSHOT", "MINLUA_RECORD", "MINLUA_REPLAY", "MINLUA_AUDIO_OUT"}) {
        environment = {{name, "init.lua"}};
        run_control::settings s;
        std::string error;
        EXPECT_FALSE(run_control::parse(lookup, "", s, error)) << name;
        EXPECT_NE(std::string::npos, error.find(std::string(name) + "='init.lua' is a relative path")) << error;
        environment = {{name, "/abs/init.lua"}};
        // An absolute path doesn't need the starting directory, so the same variable is accepted.
        EXPECT_TRUE(run_control::parse(lookup, "", s, error)) << error;
    }
}

// /proc/self/cwd is the host's working directory, which becomes the game's folder after the
// files were checked: a path through it is the relative path it stands for.
TEST(RunSettings, PathsThroughTheHostsWorkingDirectoryAreTakenFromTheStart)
{
    const std::string pid = std::to_string(getpid());
    // Whole path components are compared, so cwdx is left alone, while doubled slashes and "."
    // don't hide a match. What follows cwd is appended unchanged: ".." stays in the result, and
    // nothing after cwd becomes ".". Other entries of /proc, such as fd and root, are not
    // rewritten.
    const std::pair<std::string, std::string> cases[] = {
        {"/proc/self/cwd/a.png", "/here/a.png"},
        {"//proc/./thread-self/cwd//out/a.png", "/here/out/a.png"},
        {"/proc/" + pid + "/cwd/../a.png", "/here/../a.png"},
        {"/proc/self/cwd", "/here/."},
        {"/proc/self/cwdx/a.png", "/proc/self/cwdx/a.png"},
        {"/proc/self/fd/1", "/proc/self/fd/1"},
        {"/proc/self/root/tmp/a.png", "/proc/self/root/tmp/a.png"},
    };
    for (const auto& [value, want] : cases) {
        environment = {{"MINLUA_SCREENSHOT", value}};
        run_control::settings s;
        std::string error;
        ASSERT_TRUE(run_control::parse(lookup, "/here", s, error)) << error;
        EXPECT_EQ(want, s.screenshot) << value;
    }
    environment = {{"MINLUA_RECORD", "/proc/self/cwd/a.log"}};
    run_control::settings s;
    std::string error;
    // The path starts with a slash but depends on the starting directory, so an empty one refuses
    // it. The message quotes the value as the user wrote it.
    EXPECT_FALSE(run_control::parse(lookup, "", s, error));
    EXPECT_NE(std::string::npos, error.find("MINLUA_RECORD='/proc/self/cwd/a.log' is a relative path")) << error;
}

// Two variables naming one file, however spelled, are refused before anything is read or
// written; files that only look alike are not.
TEST(RunSettings, OneFileInTwoRolesIsRefused)
{
    namespace fs = std::filesystem;
    std::string root = testing::TempDir() + "run_settings.XXXXXX";
    ASSERT_TRUE(mkdtemp(root.data()));
    // A subdirectory with a known name lets the cases leave it and come back by "../d".
    const fs::path dir = fs::path(root) / "d";
    fs::create_directory(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // links to it are made.
    std::ofstream(dir / "log") << "minlua-input 1\n";
    std::ofstream(dir / "other") << "minlua-input 1\n";
    std::ofstream(dir / "s.png") << "png";
    // A hard link shares no part of its name with the original and is not a symlink to resolve, so
    // comparing paths can't find it; the files themselves must be compared.
    fs::create_hard_link(dir / "log", dir / "hard");
    // s-2.png is the name that frame 2 of s.png gets, so the case with frames 1,2 collides with
    // itself.
    fs::create_hard_link(dir / "s.png", dir / "s-2.png");
    fs::create_symlink("log", dir / "soft");
    fs::create_symlink("new.wav", dir / "dangling"); // to a file not there yet
    fs::create_symlink("../d", dir / "alias");       // the directory itself
    struct Case {
        std::map<std::string, std::string> variables;
        bool distinct;
    };
    // Names derived for single frames count too: shot.png with frame 3 meets shot-3.png. A file
    // not there yet is matched through its directory, as with alias/new.wav. Two expected
    // exceptions follow: /dev/null may be shared because it keeps nothing, and paths in a missing
    // directory pass.
    const Case cases[] = {
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "log"}}, false},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_SCREENSHOT", "./log"}}, false},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "../d/log"}}, false},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", dir.string() + "//log"}}, false},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "hard"}}, false},
        {{{"MINLUA_REPLAY", "soft"}, {"MINLUA_SCREENSHOT", "log"}}, false},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "alias/alias/log"}}, false},
        {{{"MINLUA_RECORD", "new.wav"}, {"MINLUA_AUDIO_OUT", "./new.wav"}}, false},
        {{{"MINLUA_RECORD", "new.wav"}, {"MINLUA_AUDIO_OUT", "alias/new.wav"}}, false},
        {{{"MINLUA_SCREENSHOT", "dangling"}, {"MINLUA_AUDIO_OUT", "new.wav"}}, false},
        {{{"MINLUA_SCREENSHOT", "shot.png"}, {"MINLUA_SCREENSHOT_FRAMES", "3"}, {"MINLUA_AUDIO_OUT", "shot-3.png"}}, false},
        {{{"MINLUA_SCREENSHOT", "s.png"}, {"MINLUA_SCREENSHOT_FRAMES", "1,2"}}, false},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "other"}}, true},
        {{{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "log.wav"}}, true},
        {{{"MINLUA_RECORD", "new.log"}, {"MINLUA_SCREENSHOT", "new.png"}, {"MINLUA_AUDIO_OUT", "new.wav"}}, true},
        {{{"MINLUA_SCREENSHOT", "shot.png"}, {"MINLUA_SCREENSHOT_FRAMES", "1,2,3"}, {"MINLUA_AUDIO_OUT", "shot.wav"}}, true},
        {{{"MINLUA_SCREENSHOT", "/dev/null"}, {"MINLUA_AUDIO_OUT", "/dev/null"}}, true},
        {{{"MINLUA_RECORD", "no/such/dir/a"}, {"MINLUA_AUDIO_OUT", "no/such/dir/a"}}, true},
    };
    for (const Case& c : cases) {
        environment = c.variables;
        run_control::settings s;
        std::string error;
        // parse accepts every case here and makes the paths absolute; the comparison then works on
        // the settings it filled.
        ASSERT_TRUE(run_control::parse(lookup, dir.string(), s, error)) << error;
        const bool distinct = run_control::files_are_distinct(s, error);
        std::string what;
        for (const auto& [name, value] : c.variables)
            what += name + "=" + value + " ";
        EXPECT_EQ(c.distinct, distinct) << what << error;
        if (!distinct) {
            EXPECT_NE(std::string::npos, error.find("are the same file")) << error;
        }
    }
    // Several cases name new.wav, one through the dangling link, so opening a path for writing
    // during the check would leave it here.
    EXPECT_FALSE(fs::exists(dir / "new.wav")) << "the check creates nothing";
    // The message names both variables.
    environment = {{"MINLUA_REPLAY", "log"}, {"MINLUA_AUDIO_OUT", "./log"}};
    run_control::settings s;
    std::string error;
    ASSERT_TRUE(run_control::parse(lookup, dir.string(), s, error));
    EXPECT_FALSE(run_control::files_are_distinct(s, error));
    // The paths appear as parse stored them, joined but not tidied, hence the "/./" in the second.
    EXPECT_EQ("MINLUA_REPLAY ('" + dir.string() + "/log') and MINLUA_AUDIO_OUT ('" + dir.string() +
                  "/./log') are the same file: writing one would destroy the other",
              error);
    // Symlinks are removed and not followed, so alias, which leads back to its own directory,
    // causes no loop.
    fs::remove_all(root);
}

TEST(RunSettings, FrameScreenshotNames)
{
    // The number goes before the extension. Only a dot inside the last component starts one: the
    // dot in the folder a.b doesn't count, nor does the leading dot of .hidden, and in both cases
    // the number goes at the end.
    EXPECT_EQ("/a/shot-12.png", run_control::screenshot_path_for_frame("/a/shot.png", 12));
    EXPECT_EQ("/a.b/shot-3", run_control::screenshot_path_for_frame("/a.b/shot", 3));
    EXPECT_EQ("/a/.hidden-3", run_control::screenshot_path_for_frame("/a/.hidden", 3));
}

} // namespace
