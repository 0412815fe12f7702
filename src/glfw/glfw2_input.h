#pragma once
// The input rules of GLFW 2.6 as a pure core: plain events in, 2.6 input state and 2.6
// callbacks out. No window system and no Lua: GLFW 3's callbacks (through the layer), a
// replayed input log and the unit tests all feed the same events through apply().
#include <cstdint>

#include "glfw/glfw2.h"

namespace glfw2::input {

enum class event_type : uint8_t {
    key,          // a: 2.6 key code (-1: a key 2.6 can't name), b: press/release, c: scancode (-1: none)
    character,    // a: Unicode code point typed by the last key press
    mouse_button, // a: button 0-7, b: press/release
    cursor,       // x, y: cursor position in the window, fractions allowed
    scroll,       // y: wheel steps, fractions allowed (they add up)
    window_size,  // a: width, b: height
    close,        // the user asked to close the window
    refresh,      // the window needs drawing again
    focus,        // a: 1 focused, 0 not
    iconify,      // a: 1 iconified, 0 restored
};

struct event {
    event_type type;
    int a = 0, b = 0, c = -1;
    double x = 0, y = 0;
};

// Key and button states; stick is a release not yet seen by a query in sticky mode.
enum : uint8_t { state_release = 0, state_press = 1, state_stick = 2 };

// X11 key codes are 8-255; room for any scancode GLFW 3 reports on other systems.
constexpr int scancode_count = 512;

struct callbacks {
    WindowSizeFun window_size = nullptr;
    WindowCloseFun window_close = nullptr;
    WindowRefreshFun window_refresh = nullptr;
    MouseButtonFun mouse_button = nullptr;
    MousePosFun mouse_pos = nullptr;
    MouseWheelFun mouse_wheel = nullptr;
    KeyFun key = nullptr;
    CharFun character = nullptr;
};

struct state {
    // Cleared by the layer when the window closes, so that the rest of a dispatch's events,
    // and what a callback's own close leaves to deliver, reach nobody.
    bool open = false;

    int width = 0, height = 0;
    bool active = false, iconified = false;
    bool close_requested = false; // decided by the layer once the dispatch has ended

    uint8_t keys[key_last + 1] = {};
    uint8_t mouse_buttons[mouse_button_last + 1] = {};
    int mouse_x = 0, mouse_y = 0;
    int wheel = 0;
    double wheel_residual = 0;
    int last_char = 0;
    int char_of_scancode[scancode_count] = {}; // character its press typed, 0 for none
    int current_scancode = -1;                 // of the last press, which the char event follows
    bool releasing_on_focus_loss = false;

    bool sticky_keys = false, sticky_mouse_buttons = false, key_repeat = false;

    callbacks on;
};

// The state of a newly opened window (2.6 resets input and callbacks at every OpenWindow).
void reset(state& s);

// Applies one event: updates the state and runs the 2.6 callbacks that are due.
void apply(state& s, const event& e);

// The end of one dispatch (a poll or a wait) of events.
void end_dispatch(state& s);

// GetKey / GetMouseButton: the state, with a sticky release reported once as a press.
int query_key(state& s, int key);
int query_mouse_button(state& s, int button);

// Enable/Disable of the sticky modes; turning one off forgets the pending sticky releases.
void set_sticky_keys(state& s, bool on);
void set_sticky_mouse_buttons(state& s, bool on);

} // namespace glfw2::input
