// The GLFW 2.6 layer: event dispatch, GLFW 3's callbacks turned into plain input events for the
// 2.6 input rules (glfw2_input.cpp), the input queries and the Enable/Disable switches.
#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_input.h"
#include "glfw/glfw2_state.h"
#include "glfw/glfw2_tables.h"

namespace glfw2 {

namespace detail {

namespace {

using input::event;
using input::event_type;

// Whether an event of GLFW 3's window belongs to the layer's open window. A window closed
// inside a dispatch still receives the rest of that dispatch's events: they are dropped.
bool owns(GLFWwindow* w)
{
    return state.initialised && w && w == state.window;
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
    return scancode >= 0 && scancode < input::scancode_count;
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
        if (tracked)
            state.key_of_scancode[scancode] = -1;
    } else if (action == GLFW_PRESS || !tracked || state.key_of_scancode[scancode] < 0) {
        code = key_code(key, scancode);
        if (tracked)
            state.key_of_scancode[scancode] = code;
    } else {
        code = state.key_of_scancode[scancode];
    }
    // A repeat is a press of a key that is down: the 2.6 rules tell it apart themselves.
    take_event({event_type::key, code, action == GLFW_RELEASE ? release : press, tracked ? scancode : -1});
}

void on_char(GLFWwindow* w, unsigned int codepoint, int)
{
    if (owns(w) && codepoint <= 0x10FFFF)
        take_event({event_type::character, static_cast<int>(codepoint)});
}

void on_mouse_button(GLFWwindow* w, int button, int action, int)
{
    if (owns(w) && button >= 0 && button <= mouse_button_last)
        take_event({event_type::mouse_button, button, action == GLFW_RELEASE ? release : press});
}

void on_cursor_pos(GLFWwindow* w, double x, double y)
{
    if (owns(w) && x == x && y == y)
        take_event({.type = event_type::cursor, .x = x, .y = y});
}

void on_scroll(GLFWwindow* w, double, double y)
{
    if (owns(w) && y == y && y != 0)
        take_event({.type = event_type::scroll, .y = y});
}

void on_window_size(GLFWwindow* w, int width, int height)
{
    if (owns(w))
        take_event({event_type::window_size, width, height});
}

void on_close(GLFWwindow* w)
{
    if (owns(w))
        take_event({event_type::close});
}

void on_refresh(GLFWwindow* w)
{
    if (owns(w))
        take_event({event_type::refresh});
}

void on_focus(GLFWwindow* w, int focused)
{
    if (owns(w))
        take_event({event_type::focus, focused ? 1 : 0});
}

void on_iconify(GLFWwindow* w, int iconified)
{
    if (owns(w))
        take_event({event_type::iconify, iconified ? 1 : 0});
}

// The close request of a dispatch, decided once all its events are in, as 2.6 did.
void answer_close_request()
{
    if (!state.in.close_requested)
        return;
    state.in.close_requested = false;
    if (!window_open())
        return;
    GLFWwindow* asked = state.window;
    const int answer = state.in.on.window_close ? state.in.on.window_close() : True;
    if (state.window != asked || !state.initialised)
        return; // the callback closed or replaced the window itself
    if (answer)
        CloseWindow();
    else
        ::glfwSetWindowShouldClose(asked, GLFW_FALSE);
}

// Ends an outermost dispatch: what had to wait for GLFW 3 to leave its event processing,
// then the close request.
void finish_dispatch()
{
    input::end_dispatch(state.in);
    if (state.window_to_destroy) {
        GLFWwindow* w = state.window_to_destroy;
        state.window_to_destroy = nullptr;
        ::glfwDestroyWindow(w);
    }
    if (state.terminate_pending) {
        state.terminate_pending = false;
        ::glfwTerminate();
    }
    answer_close_request();
}

void dispatch(void (*process)())
{
    ++state.dispatch_depth;
    process();
    inject_replayed_events();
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
    input::reset(state.in);
    for (int& k : state.key_of_scancode)
        k = -1;
    state.auto_poll_events = true;
}

void show_cursor()
{
    ::glfwSetInputMode(state.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    state.cursor_disabled = false;
    const int cx = state.in.width / 2, cy = state.in.height / 2;
    if (cx == state.in.mouse_x && cy == state.in.mouse_y)
        return;
    ::glfwSetCursorPos(state.window, cx, cy);
    state.in.mouse_x = cx;
    state.in.mouse_y = cy;
    if (state.in.on.mouse_pos)
        state.in.on.mouse_pos(cx, cy);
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
    // Without a window GLFW 3 could wait for ever; so could a replay, which takes no real input.
    if (window_open() && state.dispatch_depth == 0)
        detail::dispatch(detail::replaying() ? detail::poll : detail::wait);
}

int GetKey(int key)
{
    return window_open() ? input::query_key(state.in, key) : release;
}

int GetMouseButton(int button)
{
    return window_open() ? input::query_mouse_button(state.in, button) : release;
}

void GetMousePos(int* x, int* y)
{
    if (!window_open())
        return;
    if (x)
        *x = state.in.mouse_x;
    if (y)
        *y = state.in.mouse_y;
}

void SetMousePos(int x, int y)
{
    if (!window_open() || (x == state.in.mouse_x && y == state.in.mouse_y))
        return;
    state.in.mouse_x = x;
    state.in.mouse_y = y;
    ::glfwSetCursorPos(state.window, x, y);
}

int GetMouseWheel()
{
    return window_open() ? state.in.wheel : 0;
}

void SetMouseWheel(int position)
{
    if (!window_open())
        return;
    state.in.wheel = position;
    state.in.wheel_residual = 0;
}

// Callbacks are taken only while a window is open; three report the current value at once.
void SetWindowSizeCallback(WindowSizeFun fun)
{
    if (!window_open())
        return;
    state.in.on.window_size = fun;
    if (fun)
        fun(state.in.width, state.in.height);
}

void SetWindowCloseCallback(WindowCloseFun fun)
{
    if (window_open())
        state.in.on.window_close = fun;
}

void SetWindowRefreshCallback(WindowRefreshFun fun)
{
    if (window_open())
        state.in.on.window_refresh = fun;
}

void SetMouseButtonCallback(MouseButtonFun fun)
{
    if (window_open())
        state.in.on.mouse_button = fun;
}

void SetMousePosCallback(MousePosFun fun)
{
    if (!window_open())
        return;
    state.in.on.mouse_pos = fun;
    if (fun)
        fun(state.in.mouse_x, state.in.mouse_y);
}

void SetMouseWheelCallback(MouseWheelFun fun)
{
    if (!window_open())
        return;
    state.in.on.mouse_wheel = fun;
    if (fun)
        fun(state.in.wheel);
}

void SetKeyCallback(KeyFun fun)
{
    if (window_open())
        state.in.on.key = fun;
}

void SetCharCallback(CharFun fun)
{
    if (window_open())
        state.in.on.character = fun;
}

namespace {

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
    case sticky_keys: input::set_sticky_keys(state.in, on); return;
    case sticky_mouse_buttons: input::set_sticky_mouse_buttons(state.in, on); return;
    case system_keys: state.system_keys = on; return;
    case key_repeat: state.in.key_repeat = on; return;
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
