#pragma once
// The state of the GLFW 2.6 layer: what 2.6 kept that GLFW 3 keeps differently or not at all.
// Internal to the layer's own files.
#include <cstdint>

#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_input.h"
#include "glfw/glfw2_tables.h"
#include "glfw/input_log.h"

namespace glfw2::detail {

struct State {
    bool initialised = false;
    GLFWwindow* window = nullptr; // the open window, null while none is
    tables::Hints hints;          // pending, for the next OpenWindow

    // Window facts, as 2.6 cached them.
    bool fullscreen = false;
    bool cursor_disabled = false;
    VidMode desktop_mode{};
    bool npot_textures = false, auto_mipmaps = false;

    // Input in 2.6 codes, the window's size and flags, and the 2.6 callbacks.
    input::state in;
    int key_of_scancode[input::scancode_count] = {}; // 2.6 code chosen at a key's press, -1 for none
    bool auto_poll_events = true, system_keys = true;

    // Event dispatch: GLFW 3 must not destroy a window or terminate inside its callbacks, so
    // those wait until the outermost dispatch has returned.
    int dispatch_depth = 0;
    GLFWwindow* window_to_destroy = nullptr;
    bool terminate_pending = false;

    // The clock: GetTime = (clock_now() - time_base) in seconds + time_offset.
    uint64_t time_base = 0;
    double time_offset = 0;
};

extern State state;

// Whether a window is open; the only guard most forwarding calls need.
inline bool window_open()
{
    return state.initialised && state.window;
}

// The monotonic clock in nanoseconds.
uint64_t clock_now();
// Returns once clock_now() has reached target: sleeps most of the way, then yields the last
// moment away, so that a sleep that oversleeps by the system's tick doesn't make it late.
void wait_until(uint64_t target);

// Installs the layer's GLFW 3 callbacks on a new window (input side).
void install_window_callbacks(GLFWwindow* window);
// Resets the 2.6 input state and callbacks, as every OpenWindow does.
void reset_input_state();
// The 2.6 Enable(MOUSE_CURSOR) step of CloseWindow.
void show_cursor();

// Run control (glfw2_run.cpp): the MINLUA_ settings as the layer carries them out.
// An input event from GLFW 3: recorded when recording, applied unless a replay runs.
void take_event(const input::event& e);
// In a dispatch after GLFW 3's own events: the replayed events of the frames reached so far.
void inject_replayed_events();
// Whether a replay runs: real input is ignored, so nothing is waited for.
bool replaying();
// Around the buffer swap: the screenshot read-back before it; after it the frame count, the
// fixed clock, the frame limit and the frame listeners.
void before_swap();
void after_swap();
// The window is about to close: the last frame it showed becomes the screenshot.
void window_closing();
// The clock when MINLUA_FPS fixes it, else false.
bool fixed_time(double& now);
bool set_fixed_time(double time);
// Whether Sleep returns at once (fixed clock).
bool sleep_skipped();
// Joystick answers from the per-frame snapshot (recording) or the log (replay): true with
// out set (null for an absent joystick), or false when the live device is to be asked.
bool joystick_from_log(int joy, const input_log::joystick_state*& out);

} // namespace glfw2::detail
