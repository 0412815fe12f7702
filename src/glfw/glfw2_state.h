#pragma once
// The state of the GLFW 2.6 layer: what 2.6 kept that GLFW 3 keeps differently or not at all.
// Internal to the layer's own files.
#include <cstdint>

#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_tables.h"

namespace glfw2::detail {

// Key and button states; stick is a release not yet seen by a query in sticky mode.
enum : uint8_t { state_release = 0, state_press = 1, state_stick = 2 };

// X11 key codes are 8-255; room for any scancode GLFW 3 reports on other systems.
constexpr int scancode_count = 512;

struct Callbacks {
    WindowSizeFun window_size = nullptr;
    WindowCloseFun window_close = nullptr;
    WindowRefreshFun window_refresh = nullptr;
    MouseButtonFun mouse_button = nullptr;
    MousePosFun mouse_pos = nullptr;
    MouseWheelFun mouse_wheel = nullptr;
    KeyFun key = nullptr;
    CharFun character = nullptr;
};

struct State {
    bool initialised = false;
    GLFWwindow* window = nullptr; // the open window, null while none is
    tables::Hints hints;          // pending, for the next OpenWindow

    // Window facts, as 2.6 cached them.
    int width = 0, height = 0;
    bool fullscreen = false;
    bool active = false, iconified = false;
    bool cursor_disabled = false;
    VidMode desktop_mode{};
    bool npot_textures = false, auto_mipmaps = false;

    // Input, in 2.6 codes.
    uint8_t keys[key_last + 1] = {};
    uint8_t mouse_buttons[mouse_button_last + 1] = {};
    int mouse_x = 0, mouse_y = 0;
    int wheel = 0;
    double wheel_residual = 0;
    int last_char = 0;
    int key_of_scancode[scancode_count] = {};  // 2.6 code chosen at a key's press, -1 for none
    int char_of_scancode[scancode_count] = {}; // character its press typed, 0 for none
    int current_scancode = -1;                 // of the last press, which the char event follows
    bool releasing_on_focus_loss = false;

    // Enable/Disable switches.
    bool sticky_keys = false, sticky_mouse_buttons = false, key_repeat = false;
    bool auto_poll_events = true, system_keys = true;

    Callbacks callbacks;

    // Event dispatch: GLFW 3 must not destroy a window or terminate inside its callbacks, so
    // those wait until the outermost dispatch has returned.
    int dispatch_depth = 0;
    bool close_requested = false;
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

// Installs the layer's GLFW 3 callbacks on a new window (input side).
void install_window_callbacks(GLFWwindow* window);
// Resets the 2.6 input state and callbacks, as every OpenWindow does.
void reset_input_state();
// The 2.6 Enable(MOUSE_CURSOR) step of CloseWindow.
void show_cursor();

} // namespace glfw2::detail
