// The GLFW 2.6 input rules, applied to plain events.
#include "glfw/glfw2_input.h"

#include <cmath>

#include "glfw/glfw2_tables.h"

namespace glfw2::input {
namespace {

// 2.6's rule for keys and buttons: a release of what is not pressed is no event; a press of
// what is pressed is a repeat. Returns whether the callback is due.
bool update(uint8_t& slot, int action, bool sticky, bool deliver_repeats)
{
    if (action == release) {
        // A slot in state_stick counts as released already, so a second release doesn't renew it.
        if (slot != state_press)
            return false;
        slot = sticky ? state_stick : state_release;
        return true;
    }
    // A press on a slot in state_stick is a new press, not a repeat, and it overwrites the release
    // still waiting for a query.
    const bool repeat = slot == state_press;
    slot = state_press;
    return !repeat || deliver_repeats;
}

bool scancode_in_range(int scancode)
{
    return scancode >= 0 && scancode < scancode_count;
}

void deliver_char(state& s, int character, int action)
{
    // open is tested again because the key callback, which on_key runs just before, may have
    // closed the window.
    if (s.open && s.on.character)
        s.on.character(character, action);
}

void on_key(state& s, int code, int action, int scancode)
{
    const bool tracked = scancode_in_range(scancode);
    // on_char files the next character under this scancode. An untracked key sets -1, so its
    // character isn't filed under the key pressed before it.
    if (action == press)
        s.current_scancode = tracked ? scancode : -1;
    // A key with code -1 skips this part but still gets its character release below.
    if (code >= 0 && code <= key_last) {
        if (update(s.keys[code], action, s.sticky_keys, s.key_repeat) && s.on.key)
            s.on.key(code, action);
    }
    if (action == release && tracked) {
        const int character = s.char_of_scancode[scancode];
        s.char_of_scancode[scancode] = 0;
        // GLFW 3 has no character on release: the press's character stands for it.
        if (character && !s.releasing_on_focus_loss) {
            // Lets the same key type again with key_repeat off: holding "a" leaves last_char at
            // 97, which drops its repeats until this release.
            s.last_char = 0;
            deliver_char(s, character, release);
        }
    }
}

void on_char(state& s, int codepoint)
{
    // 2.6 never reported control characters, DEL or the C1 range.
    if (codepoint < 32 || (codepoint >= 127 && codepoint < 160) || codepoint > 0x10FFFF)
        return;
    // Stored before the repeat test, so a key whose character is held back below still has one to
    // report on its release.
    if (s.current_scancode >= 0)
        s.char_of_scancode[s.current_scancode] = codepoint;
    if (codepoint == s.last_char && !s.key_repeat)
        return;
    s.last_char = codepoint;
    deliver_char(s, codepoint, press);
}

void on_cursor(state& s, double x, double y)
{
    // floor, not a cast, keeps positions left of or above the window negative: -0.5 becomes -1,
    // not 0.
    const int ix = tables::saturate_to_int(std::floor(x)), iy = tables::saturate_to_int(std::floor(y));
    if (ix == s.mouse_x && iy == s.mouse_y)
        return;
    s.mouse_x = ix;
    s.mouse_y = iy;
    if (s.on.mouse_pos)
        s.on.mouse_pos(ix, iy);
}

// 2.6's wheel is an absolute position; GLFW 3 reports steps, fractions on some devices.
void on_scroll(state& s, double y)
{
    // A NaN fails this comparison; once added to wheel_residual it would stay there and spoil
    // every later step.
    if (!(y == y))
        return;
    s.wheel_residual += y;
    // Two events of 0.75 add up to 1.5: the first moves nothing, the second moves the wheel by 1
    // and leaves 0.5 for later.
    const double steps = std::trunc(s.wheel_residual);
    s.wheel_residual -= steps;
    if (steps == 0)
        return;
    // Added as doubles, so the sum can't overflow an int before it is converted.
    s.wheel = tables::saturate_to_int(static_cast<double>(s.wheel) + steps);
    if (s.on.mouse_wheel)
        s.on.mouse_wheel(s.wheel);
}

void on_window_size(state& s, int width, int height)
{
    if (width == s.width && height == s.height)
        return;
    s.width = width;
    s.height = height;
    if (s.on.window_size)
        s.on.window_size(width, height);
}

void clear_sticks(uint8_t* slots, int count)
{
    for (int i = 0; i < count; ++i)
        if (slots[i] == state_stick)
            slots[i] = state_release;
}

int query(uint8_t& slot)
{
    // The query itself uses up the waiting release: the first call answers press, the next one
    // release.
    if (slot == state_stick) {
        slot = state_release;
        return press;
    }
    return slot == state_press ? press : release;
}

} // namespace

void reset(state& s)
{
    // open, width and height are not touched by the reset.
    for (uint8_t& k : s.keys)
        k = state_release;
    for (uint8_t& b : s.mouse_buttons)
        b = state_release;
    for (int& c : s.char_of_scancode)
        c = 0;
    s.current_scancode = -1;
    s.last_char = 0;
    s.mouse_x = s.mouse_y = 0;
    s.wheel = 0;
    s.wheel_residual = 0;
    s.sticky_keys = s.sticky_mouse_buttons = s.key_repeat = false;
    s.releasing_on_focus_loss = false;
    s.close_requested = false;
    s.active = true;
    s.iconified = false;
    s.on = {};
}

void apply(state& s, const event& e)
{
    if (!s.open)
        return;
    switch (e.type) {
    // Any action but release goes in as a press, so update tells a repeat by the slot and not by
    // the event.
    case event_type::key: on_key(s, e.a, e.b == release ? release : press, e.c); return;
    case event_type::character: on_char(s, e.a); return;
    case event_type::mouse_button:
        if (e.a < 0 || e.a > mouse_button_last)
            return;
        // The last argument is true because key_repeat governs keys only; a button's repeated
        // press still reaches its callback.
        if (update(s.mouse_buttons[e.a], e.b == release ? release : press, s.sticky_mouse_buttons, true) &&
            s.on.mouse_button)
            s.on.mouse_button(e.a, e.b == release ? release : press);
        return;
    case event_type::cursor: on_cursor(s, e.x, e.y); return;
    case event_type::scroll: on_scroll(s, e.y); return;
    case event_type::window_size: on_window_size(s, e.a, e.b); return;
    case event_type::close: s.close_requested = true; return; // decided once the poll is over, as 2.6 did
    case event_type::refresh:
        if (s.on.window_refresh)
            s.on.window_refresh();
        return;
    case event_type::focus:
        s.active = e.a != 0;
        // GLFW 3 releases the held keys right after this; those releases type no character.
        if (!e.a)
            s.releasing_on_focus_loss = true;
        return;
    case event_type::iconify: s.iconified = e.a != 0; return;
    }
}

void end_dispatch(state& s)
{
    // The flag lasts for the rest of the dispatch, to cover all the releases that follow the focus
    // event; left set, it would silence the character releases of later dispatches.
    s.releasing_on_focus_loss = false;
}

int query_key(state& s, int key)
{
    // The range test comes first, so an unknown key answers release without indexing the array.
    return key < 0 || key > key_last ? release : query(s.keys[key]);
}

int query_mouse_button(state& s, int button)
{
    return button < 0 || button > mouse_button_last ? release : query(s.mouse_buttons[button]);
}

void set_sticky_keys(state& s, bool on)
{
    s.sticky_keys = on;
    // A slot left in state_stick would still answer one press after the mode is off. Keys held
    // down keep their state.
    if (!on)
        clear_sticks(s.keys, key_last + 1);
}

void set_sticky_mouse_buttons(state& s, bool on)
{
    s.sticky_mouse_buttons = on;
    if (!on)
        clear_sticks(s.mouse_buttons, mouse_button_last + 1);
}

} // namespace glfw2::input
