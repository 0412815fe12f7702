// The files of run control as the real executable treats them: one file named for two roles is
// refused before anything is read or written, relative paths need a starting directory that
// still exists, and failed writes are reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace fs = std::filesystem;
using host_test::GameFolder;
using host_test::RunOptions;

namespace {

std::string read_text(const fs::path& path)
{
    // A missing file reads as an empty string, so a comparison with expected text fails instead of
    // throwing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A game that would write its WAV file at once.
constexpr const char* sounding_game = "return function() assert(require('mixer').init()) end";
const std::string log_text = "minlua-input 1\n1 close\n";

TEST(RunFiles, OneFileInTwoRolesIsRefusedAndLeftAsItWas)
{
    GameFolder game;
    game.write("init.lua", sounding_game);
    // All cases run in this one directory, so a file that a refused run created or changed would
    // also disturb the cases after it.
    const fs::path start = game.dir() / "start";
    fs::create_directory(start);
    std::ofstream(start / "x.log") << log_text;
    fs::create_hard_link(start / "x.log", start / "linked.log");
    fs::create_symlink("x.log", start / "soft.log");
    // The first four reach x.log by two names: the same text, a ./ prefix, a hard link through the
    // parent directory, and a symbolic link against an absolute path. The last two clash over
    // files that don't exist yet, so there is nothing on disk to compare; in the sixth, the
    // screenshot of frame 3 for s.png would go to s-3.png, the very name given to the recording.
    const std::vector<std::vector<std::string>> cases = {
        {"MINLUA_REPLAY=x.log", "MINLUA_AUDIO_OUT=x.log"},
        {"MINLUA_REPLAY=x.log", "MINLUA_SCREENSHOT=./x.log"},
        {"MINLUA_REPLAY=x.log", "MINLUA_AUDIO_OUT=../start/linked.log"},
        {"MINLUA_REPLAY=soft.log", "MINLUA_SCREENSHOT=shot.png", "MINLUA_SCREENSHOT_FRAMES=2",
         "MINLUA_AUDIO_OUT=" + (start / "x.log").string()},
        {"MINLUA_RECORD=new.log", "MINLUA_AUDIO_OUT=./new.log"},
        {"MINLUA_SCREENSHOT=s.png", "MINLUA_SCREENSHOT_FRAMES=3", "MINLUA_RECORD=s-3.png"},
    };
    for (const auto& variables : cases) {
        RunOptions options;
        options.working_directory = start;
        options.environment = variables;
        const auto result = game.run({}, options);
        const std::string what = variables[0] + " " + variables[1];
        EXPECT_EQ(64, result.status) << what << "\n" << result.err;
        EXPECT_EQ(1u, count(result.err, "are the same file: writing one would destroy the other")) << result.err;
        EXPECT_EQ("", result.out) << "the game did not start: " << what;
        EXPECT_EQ(log_text, read_text(start / "x.log")) << what;
        EXPECT_FALSE(fs::exists(start / "new.log") || fs::exists(start / "s-3.png")) << what;
    }
    // Apart, the same files make a run.
    RunOptions options;
    options.working_directory = start;
    options.environment = {"MINLUA_REPLAY=x.log", "MINLUA_AUDIO_OUT=x.wav"};
    const auto result = game.run({}, options);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_EQ("RIFF", read_text(start / "x.wav").substr(0, 4));
    EXPECT_EQ(log_text, read_text(start / "x.log"));
}

// Started from a directory that was removed: a relative path can't be taken from there, and
// must not be taken from the game's folder, whose init.lua it would overwrite.
TEST(RunFiles, RelativePathsFromARemovedDirectoryAreRefused)
{
    GameFolder game;
    game.write("init.lua", sounding_game);
    for (const char* variable : {"MINLUA_AUDIO_OUT", "MINLUA_SCREENSHOT", "MINLUA_RECORD", "MINLUA_REPLAY"}) {
        // The child removes this directory before it starts the executable, so it has to be made
        // anew for every pass, and once more after the loop.
        fs::create_directory(game.dir() / "gone");
        RunOptions options;
        options.working_directory = game.dir() / "gone";
        options.remove_working_directory = true;
        options.environment = {std::string(variable) + "=init.lua"};
        const auto result = game.run({}, options);
        // A child that can't change into or remove its directory exits with 127, so 64 shows that
        // the executable itself started and refused the path.
        EXPECT_EQ(64, result.status) << variable;
        EXPECT_NE(std::string::npos, result.err.find(std::string(variable) + "='init.lua' is a relative path"))
            << result.err;
        EXPECT_EQ(sounding_game, read_text(game.dir() / "init.lua")) << variable;
    }
    fs::create_directory(game.dir() / "gone");
    RunOptions options;
    options.working_directory = game.dir() / "gone";
    options.remove_working_directory = true;
    // With an absolute path the removed directory doesn't matter: the game runs and the WAV file
    // appears.
    options.environment = {"MINLUA_AUDIO_OUT=" + (game.dir() / "out.wav").string()};
    const auto result = game.run({}, options);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(fs::exists(game.dir() / "out.wav"));
}

// One game with its environment, and the exit status and complete standard error expected of it.
struct WriteCase {
    const char* init_lua;
    std::vector<std::string> environment;
    int status;
    std::string message; // on standard error exactly once; "" for nothing at all
};

TEST(RunFiles, FailedAndMissingWritesAreReportedOnce)
{
    GameFolder game;
    const std::string wav = (game.dir() / "never.wav").string();
    // Opening /dev/full succeeds and writes to it fail, whereas a path below the missing directory
    // "no" fails at creation. Either stops a recording with status 64, but lost audio only brings
    // a message and the game ends with 0. The game that calls init twice checks that the second
    // start doesn't repeat the message, and the one that calls os.exit that the notice about an
    // unused audio path doesn't depend on a normal return.
    const WriteCase cases[] = {
        {"return function() end", {"MINLUA_RECORD=/dev/full"}, 64,
         "minlua: MINLUA_RECORD: can't write '/dev/full': No space left on device\n"},
        {"return function() end", {"MINLUA_RECORD=" + (game.dir() / "no" / "log").string()}, 64,
         "minlua: MINLUA_RECORD: can't create '" + (game.dir() / "no" / "log").string() +
             "': No such file or directory\n"},
        {sounding_game, {"MINLUA_AUDIO_OUT=/dev/full"}, 0,
         "minlua: MINLUA_AUDIO_OUT: can't write '/dev/full': No space left on device; the game goes on without it\n"},
        {"local m = require 'mixer' return function() assert(m.init()) m.uninit() assert(m.init()) end",
         {"MINLUA_AUDIO_OUT=/dev/full"}, 0,
         "minlua: MINLUA_AUDIO_OUT: can't write '/dev/full': No space left on device; the game goes on without it\n"},
        {"return function() end", {"MINLUA_AUDIO_OUT=" + wav}, 0,
         "minlua: MINLUA_AUDIO_OUT: the game never called mixer.init(), so nothing was written to '" + wav + "'\n"},
        {"return function() os.exit(0) end", {"MINLUA_AUDIO_OUT=" + wav}, 0,
         "minlua: MINLUA_AUDIO_OUT: the game never called mixer.init(), so nothing was written to '" + wav + "'\n"},
        // run-headless.sh's stand-in for no audio file
        {"return function() end", {"MINLUA_AUDIO_OUT=/dev/null"}, 0, ""},
    };
    for (const WriteCase& c : cases) {
        game.write("init.lua", c.init_lua);
        RunOptions options;
        options.environment = c.environment;
        const auto result = game.run({}, options);
        EXPECT_EQ(c.status, result.status) << c.environment[0] << " " << c.init_lua;
        // Comparing the whole text makes a repeated or additional line fail, and for the last case
        // any output.
        EXPECT_EQ(c.message, result.err) << c.environment[0] << " " << c.init_lua;
    }
    // Neither case that names this file calls mixer.init(), so it must not even be created empty.
    EXPECT_FALSE(fs::exists(wav));
}

} // namespace
