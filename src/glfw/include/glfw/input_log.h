#pragma once
// Input logs: every input event of a run with the frame it arrived in, as versioned text that a
// person can read and edit. One line per event, "FRAME EVENT VALUES...":
//
//   minlua-input 1
//   0 size 800 600
//   12 cursor 400 300
//   12 button 0 press
//   30 key 65 press 38        (2.6 key code, action, scancode pairing the key with its character)
//   30 char 97
//   31 key 65 release 38
//   40 scroll 1
//   41 joystick 0 axes 0.5,-1 buttons 1,0
//   90 close
//
// A frame is the number of SwapBuffers calls made before the event arrived.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "glfw/glfw2_input.h"

namespace glfw2::input_log {

inline constexpr int format_version = 1;
inline constexpr int max_joystick_axes = 64, max_joystick_buttons = 128;

// What a replay reads at most; beyond it a log is refused rather than held in memory. An hour
// at 60 frames a second with the mouse moving every frame is some 216000 lines of 20 to 50
// bytes; the longest line the recorder writes, a joystick's with every axis, some 1300 bytes.
// The events limit bounds the memory of a log of short lines (about 100 bytes an event).
inline constexpr long long max_log_bytes = 64ll << 20;
inline constexpr size_t max_line_bytes = 4096;
inline constexpr size_t max_events = 2000000;

// One joystick's state from a frame on; absent when present is false.
struct joystick_state {
    int joystick = 0; // 0-15
    bool present = false;
    std::vector<float> axes;
    std::vector<unsigned char> buttons;

    bool operator==(const joystick_state&) const = default;
};

struct entry {
    long frame = 0;
    bool is_joystick = false;
    input::event event{input::event_type::refresh};
    joystick_state joystick;
};

// Reads a whole log from a regular file. On a fault returns false with "FILE:LINE: what" (or
// "FILE: what") in error. recorded_fps, when given, is set to the rate of the log's
// "# recorded at MINLUA_FPS=N" comment, or 0 when it has none.
bool read(const std::string& path, std::vector<entry>& out, std::string& error, int* recorded_fps = nullptr);
// The same from text already in memory; name stands for the file in messages.
bool parse(const std::string& text, const std::string& name, std::vector<entry>& out, std::string& error,
           int* recorded_fps = nullptr);

// The line of one entry, without its newline.
std::string format(const entry& e);

// Appends entries to a log file; writes the header first. A write that fails (checked at the
// flush, where a full disk shows, and at the close) closes the file: error() then says why.
class writer {
public:
    // Closes the file open before, if any. False when the file can't be created (created()
    // false) or its header can't be written; error() says why. A recording on the fixed clock
    // (fps > 0) notes its rate below the header: "# recorded at MINLUA_FPS=60".
    bool open(const std::string& path, int fps = 0);
    void close();
    void write(const entry& e);
    void flush();
    bool is_open() const { return file_ != nullptr; }
    bool created() const { return created_; }
    int error() const { return error_; } // errno of the first failure since open, or 0
    ~writer();

private:
    void fail(int error);

    std::FILE* file_ = nullptr;
    bool dirty_ = false;
    bool created_ = false;
    int error_ = 0;
};

} // namespace glfw2::input_log
