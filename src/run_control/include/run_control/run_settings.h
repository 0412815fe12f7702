#pragma once
// Run control: what a test harness or a game author asks of one run through the environment
// (a frame limit, a fixed clock, screenshots, input recording or replay, audio to a file).
// Read once at start-up; every variable unset leaves the run as it always was.
#include <string>
#include <vector>

namespace run_control {

// Exit statuses of the host for a run that could not start or was ended by the host.
inline constexpr int exit_bad_setting = 64;   // a MINLUA_ variable has a bad value
inline constexpr int exit_bad_replay = 65;    // the replay file can't be used
inline constexpr int exit_frames_ignored = 66; // the game went on after its last frame

struct settings {
    int frames = 0; // MINLUA_FRAMES: the run ends after this many SwapBuffers; 0 for no limit
    int fps = 0;    // MINLUA_FPS: the clock advances 1/fps s per SwapBuffers; 0 for the real clock
    std::string screenshot;              // MINLUA_SCREENSHOT: PNG of the last frame shown
    std::vector<int> screenshot_frames;  // MINLUA_SCREENSHOT_FRAMES: more PNGs, ascending
    std::string record;                  // MINLUA_RECORD: input log to write
    std::string replay;                  // MINLUA_REPLAY: input log to play back
    std::string audio_out;               // MINLUA_AUDIO_OUT: WAV file instead of the device
    bool handler_errors = false;         // MINLUA_HANDLER_ERRORS: event handlers' errors to stderr

    bool fixed_clock() const { return fps > 0; }
    // A recording on the fixed clock is paced to real time: frame k is shown no sooner than
    // (k - 1)/fps seconds after the first, so the game plays at the speed it was recorded at.
    bool paced() const { return fps > 0 && !record.empty(); }
};

// Reads the settings through lookup (getenv, or a table in tests). Relative paths are made
// absolute against base_dir, so a later change of directory does not move them; an empty
// base_dir (a starting directory that can't be resolved) refuses them. On a bad value returns
// false with a message naming the variable in error.
bool parse(const char* (*lookup)(const char* name), const std::string& base_dir, settings& out,
           std::string& error);

// False, with a message naming both variables, when two of the run's files (the replay, the
// record, the screenshot and its numbered frames, the audio) are one file on disk, however
// spelled: through links, "." or "..", or a symbolic link to a file not there yet. Character
// devices such as /dev/null may serve several. Looks at the files as they are now: call it
// before any of them is created or read.
bool files_are_distinct(const settings& s, std::string& error);

// The screenshot file of frame n: "shot.png" gives "shot-12.png".
std::string screenshot_path_for_frame(const std::string& screenshot, int frame);

// The settings of this run: all defaults until the host has stored the ones it read.
const settings& current();
void set_current(const settings& s);

} // namespace run_control
