// The GLFW 2.6 layer: event dispatch, GLFW 3's callbacks turned into 2.6 input state and 2.6
// callbacks, the input queries and the Enable/Disable switches.
#include <cmath>

#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw2_state.h"
#include "glfw/glfw2_tables.h"

namespace glfw2 {

namespace detail {

namespace {

// Whether an event of GLFW 3's window belongs to the layer's open window. A window closed
// inside a dispatch still receives the rest of that dispatch's events: they are dropped.
bool owns(GLFWwindow* w)
{
    return state.initialised && w && w == state.window;
}

// 2.6's input rule for keys and buttons: a release of what is not pressed is no event; a
// press of what is pressed is a repeat. Returns whether the callback is due.
bool input(uint8_t& slot, int action, bool sticky, bool deliver_repeats)
{
    if (action == release) {
        if (slot != state_press)
            return false;
        slot = sticky ? state_stick : state_release;
        return true;
    }
    const bool repeat = slot == state_press;
    slot = state_press;
    return !repeat || deliver_repeats;
}

int key_code(int key, int scancode)
{
    if (tables::key_follows_layout(key)) {
        const int from_layout = tables::key_from_name(::glfwGetKeyName(key, scancode));
        if (from_layout >= 0)
            return from_layout;
    }
    return tables::key_from_glfw3(key);
}

bool scancode_in_range(int scancode)
{
    return scancode >= 0 && scancode < scancode_count;
}

void deliver_char(GLFWwindow* w, int character, int action)
{
    if (owns(w) && state.callbacks.character)
        state.callbacks.character(character, action);
}

void on_key(GLFWwindow* w, int key, int scancode, int action, int)
{
    if (!owns(w))
        return;
    const bool tracked = scancode_in_range(scancode);
    int code;
    if (action == GLFW_RELEASE) {
        // The code chosen at the press, so a layout switch while it is held cannot strand it.
        code = tracked ? state.key_of_scancode[scancode] : key_code(key, scancode);
    } else {
        if (action == GLFW_PRESS || !tracked || state.key_of_scancode[scancode] < 0) {
            code = key_code(key, scancode);
            if (tracked)
                state.key_of_scancode[scancode] = code;
        } else {
            code = state.key_of_scancode[scancode];
        }
        state.current_scancode = tracked ? scancode : -1;
    }

    if (code >= 0 && code <= key_last) {
        const int v2_action = action == GLFW_RELEASE ? release : press;
        if (input(state.keys[code], v2_action, state.sticky_keys, state.key_repeat) && state.callbacks.key)
            state.callbacks.key(code, v2_action);
    }

    if (action == GLFW_RELEASE && tracked) {
        state.key_of_scancode[scancode] = -1;
        const int character = state.char_of_scancode[scancode];
        state.char_of_scancode[scancode] = 0;
        // GLFW 3 has no character on release: the press's character stands for it.
        if (character && !state.releasing_on_focus_loss) {
            state.last_char = 0;
            deliver_char(w, character, release);
        }
    }
}

void on_char(GLFWwindow* w, unsigned int codepoint, int)
{
    if (!owns(w) || codepoint < 32 || (codepoint >= 127 && codepoint < 160) || codepoint > 0x10FFFF)
        return;
    const int character = static_cast<int>(codepoint);
    if (state.current_scancode >= 0)
        state.char_of_scancode[state.current_scancode] = character;
    if (character == state.last_char && !state.key_repeat)
        return;
    state.last_char = character;
    deliver_char(w, character, press);
}

void on_mouse_button(GLFWwindow* w, int button, int action, int)
{
    if (!owns(w) || button < 0 || button > mouse_button_last)
        return;
    const int v2_action = action == GLFW_RELEASE ? release : press;
    if (input(state.mouse_buttons[button], v2_action, state.sticky_mouse_buttons, true)
        && state.callbacks.mouse_button)
        state.callbacks.mouse_button(button, v2_action);
}

void on_cursor_pos(GLFWwindow* w, double x, double y)
{
    if (!owns(w))
        return;
    const int ix = tables::saturate_to_int(std::floor(x)), iy = tables::saturate_to_int(std::floor(y));
    if (ix == state.mouse_x && iy == state.mouse_y)
        return;
    state.mouse_x = ix;
    state.mouse_y = iy;
    if (state.callbacks.mouse_pos)
        state.callbacks.mouse_pos(ix, iy);
}

void on_scroll(GLFWwindow* w, double, double y)
{
    if (!owns(w) || !(y == y))
        return;
    state.wheel_residual += y;
    const double steps = std::trunc(state.wheel_residual);
    state.wheel_residual -= steps;
    if (steps == 0)
        return;
    state.wheel = tables::saturate_to_int(static_cast<double>(state.wheel) + steps);
    if (state.callbacks.mouse_wheel)
        state.callbacks.mouse_wheel(state.wheel);
}

void on_window_size(GLFWwindow* w, int width, int height)
{
    if (!owns(w) || (width == state.width && height == state.height))
        return;
    state.width = width;
    state.height = height;
    if (state.callbacks.window_size)
        state.callbacks.window_size(width, height);
}

void on_close(GLFWwindow* w)
{
    // Decided once all events of the poll are in, as 2.6 did.
    if (owns(w))
        state.close_requested = true;
}

void on_refresh(GLFWwindow* w)
{
    if (owns(w) && state.callbacks.window_refresh)
        state.callbacks.window_refresh();
}

void on_focus(GLFWwindow* w, int focused)
{
    if (!owns(w))
        return;
    state.active = focused;
    // GLFW 3 releases the held keys right after this; those releases type no character.
    if (!focused)
        state.releasing_on_focus_loss = true;
}

void on_iconify(GLFWwindow* w, int iconified)
{
    if (owns(w))
        state.iconified = iconified;
}

// Ends an outermost dispatch: what had to wait for GLFW 3 to leave its event processing,
// then the close request.
void finish_dispatch()
{
    state.releasing_on_focus_loss = false;
    if (state.window_to_destroy) {
        GLFWwindow* w = state.window_to_destroy;
        state.window_to_destroy = nullptr;
        ::glfwDestroyWindow(w);
    }
    if (state.terminate_pending) {
        state.terminate_pending = false;
        ::glfwTerminate();
    }
    if (!state.close_requested)
        return;
    state.close_requested = false;
    if (!window_open())
        return;
    GLFWwindow* asked = state.window;
    const int answer = state.callbacks.window_close ? state.callbacks.window_close() : True;
    if (state.window != asked || !state.initialised)
        return; // the callback closed or replaced the window itself
    if (answer)
        CloseWindow();
    else
        ::glfwSetWindowShouldClose(asked, GLFW_FALSE);
}

void dispatch(void (*process)())
{
    ++state.dispatch_depth;
    process();
    --state.dispatch_depth;
    finish_dispatch();
}

void poll() { ::glfwPollEvents(); }
void wait() { ::glfwWaitEvents(); }

} // namespace

void install_window_callbacks(GLFWwindow* w)
{
    ::glfwSetKeyCallback(w, on_key);
    ::glfwSetCharModsCallback(w, on_char);
    ::glfwSetMouseButtonCallback(w, on_mouse_button);
    ::glfwSetCursorPosCallback(w, on_cursor_pos);
    ::glfwSetScrollCallback(w, on_scroll);
    ::glfwSetWindowSizeCallback(w, on_window_size);
    ::glfwSetWindowCloseCallback(w, on_close);
    ::glfwSetWindowRefreshCallback(w, on_refresh);
    ::glfwSetWindowFocusCallback(w, on_focus);
    ::glfwSetWindowIconifyCallback(w, on_iconify);
}

void reset_input_state()
{
    for (uint8_t& k : state.keys)
        k = state_release;
    for (uint8_t& b : state.mouse_buttons)
        b = state_release;
    for (int& k : state.key_of_scancode)
        k = -1;
    for (int& c : state.char_of_scancode)
        c = 0;
    state.current_scancode = -1;
    state.last_char = 0;
    state.mouse_x = state.mouse_y = 0;
    state.wheel = 0;
    state.wheel_residual = 0;
    state.sticky_keys = state.sticky_mouse_buttons = state.key_repeat = false;
    state.auto_poll_events = true;
    state.releasing_on_focus_loss = false;
    state.callbacks = {};
}

void show_cursor()
{
    ::glfwSetInputMode(state.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    state.cursor_disabled = false;
    const int cx = state.width / 2, cy = state.height / 2;
    if (cx == state.mouse_x && cy == state.mouse_y)
        return;
    ::glfwSetCursorPos(state.window, cx, cy);
    state.mouse_x = cx;
    state.mouse_y = cy;
    if (state.callbacks.mouse_pos)
        state.callbacks.mouse_pos(cx, cy);
}

} // namespace detail

using detail::state;
using detail::window_open;

void PollEvents()
{
    // Inside a callback GLFW 3 must not be re-entered; 2.6 left that undefined.
    if (window_open() && state.dispatch_depth == 0)
        detail::dispatch(detail::poll);
}

void WaitEvents()
{
    // Without a window GLFW 3 could wait for ever.
    if (window_open() && state.dispatch_depth == 0)
        detail::dispatch(detail::wait);
}

namespace {

int query(uint8_t& slot)
{
    if (slot == detail::state_stick) {
        slot = detail::state_release;
        return press;
    }
    return slot == detail::state_press ? press : release;
}

} // namespace

int GetKey(int key)
{
    if (!window_open() || key < 0 || key > key_last)
        return release;
    return query(state.keys[key]);
}

int GetMouseButton(int button)
{
    if (!window_open() || button < 0 || button > mouse_button_last)
        return release;
    return query(state.mouse_buttons[button]);
}

void GetMousePos(int* x, int* y)
{
    if (!window_open())
        return;
    if (x)
        *x = state.mouse_x;
    if (y)
        *y = state.mouse_y;
}

void SetMousePos(int x, int y)
{
    if (!window_open() || (x == state.mouse_x && y == state.mouse_y))
        return;
    state.mouse_x = x;
    state.mouse_y = y;
    ::glfwSetCursorPos(state.window, x, y);
}

int GetMouseWheel()
{
    return window_open() ? state.wheel : 0;
}

void SetMouseWheel(int position)
{
    if (!window_open())
        return;
    state.wheel = position;
    state.wheel_residual = 0;
}

// Callbacks are taken only while a window is open; three report the current value at once.
void SetWindowSizeCallback(WindowSizeFun fun)
{
    if (!window_open())
        return;
    state.callbacks.window_size = fun;
    if (fun)
        fun(state.width, state.height);
}

void SetWindowCloseCallback(WindowCloseFun fun)
{
    if (window_open())
        state.callbacks.window_close = fun;
}

void SetWindowRefreshCallback(WindowRefreshFun fun)
{
    if (window_open())
        state.callbacks.window_refresh = fun;
}

void SetMouseButtonCallback(MouseButtonFun fun)
{
    if (window_open())
        state.callbacks.mouse_button = fun;
}

void SetMousePosCallback(MousePosFun fun)
{
    if (!window_open())
        return;
    state.callbacks.mouse_pos = fun;
    if (fun)
        fun(state.mouse_x, state.mouse_y);
}

void SetMouseWheelCallback(MouseWheelFun fun)
{
    if (!window_open())
        return;
    state.callbacks.mouse_wheel = fun;
    if (fun)
        fun(state.wheel);
}

void SetKeyCallback(KeyFun fun)
{
    if (window_open())
        state.callbacks.key = fun;
}

void SetCharCallback(CharFun fun)
{
    if (window_open())
        state.callbacks.character = fun;
}

namespace {

void clear_sticks(uint8_t* slots, int count)
{
    for (int i = 0; i < count; ++i)
        if (slots[i] == detail::state_stick)
            slots[i] = detail::state_release;
}

void set_switch(int token, bool on)
{
    switch (token) {
    case mouse_cursor:
        if (!window_open())
            return;
        if (on && state.cursor_disabled) {
            detail::show_cursor();
        } else if (!on && !state.cursor_disabled) {
            ::glfwSetInputMode(state.window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
            state.cursor_disabled = true;
        }
        return;
    case sticky_keys:
        state.sticky_keys = on;
        if (!on)
            clear_sticks(state.keys, key_last + 1);
        return;
    case sticky_mouse_buttons:
        state.sticky_mouse_buttons = on;
        if (!on)
            clear_sticks(state.mouse_buttons, mouse_button_last + 1);
        return;
    case system_keys: state.system_keys = on; return;
    case key_repeat: state.key_repeat = on; return;
    case auto_poll_events: state.auto_poll_events = on; return;
    default: return;
    }
}

} // namespace

void Enable(int token)
{
    if (state.initialised)
        set_switch(token, true);
}

void Disable(int token)
{
    if (state.initialised)
        set_switch(token, false);
}

} // namespace glfw2
