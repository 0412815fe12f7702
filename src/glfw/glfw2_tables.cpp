/*
 * Translates between the 2.6 constants of the layer and what GLFW 3 and OpenGL expect, and holds
 * the small parsers and size rules that go with it. The functions touch no global state and make
 * no GLFW or GL call, so they work without a window or context. Window hints take two steps:
 * store_hint keeps raw values as they arrive, and window_hints later merges them with the buffer
 * sizes given to OpenWindow, bringing them into the ranges GLFW 3 accepts. Input that has no
 * counterpart gives -1, 0 or false, which callers must test before using the result.
 */
#include "glfw/glfw2_tables.h"

#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"

namespace glfw2::tables {

int key_from_glfw3(int key)
{
    // Printable tokens are the US character, which is the 2.6 code on a US layout.
    if (key == GLFW_KEY_SPACE || key == GLFW_KEY_APOSTROPHE || (key >= GLFW_KEY_COMMA && key <= GLFW_KEY_9)
        || key == GLFW_KEY_SEMICOLON || key == GLFW_KEY_EQUAL || (key >= GLFW_KEY_A && key <= GLFW_KEY_RIGHT_BRACKET)
        || key == GLFW_KEY_GRAVE_ACCENT)
        return key;
    // Both libraries number F1 to F25 without gaps, so the offset carries over: F5 becomes 258 + 4
    // = 262.
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25)
        return key_f1 + (key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        return key_kp_0 + (key - GLFW_KEY_KP_0);
    switch (key) {
    case GLFW_KEY_ESCAPE: return key_esc;
    case GLFW_KEY_ENTER: return key_enter;
    case GLFW_KEY_TAB: return key_tab;
    case GLFW_KEY_BACKSPACE: return key_backspace;
    case GLFW_KEY_INSERT: return key_insert;
    case GLFW_KEY_DELETE: return key_del;
    case GLFW_KEY_RIGHT: return key_right;
    case GLFW_KEY_LEFT: return key_left;
    case GLFW_KEY_DOWN: return key_down;
    case GLFW_KEY_UP: return key_up;
    case GLFW_KEY_PAGE_UP: return key_pageup;
    case GLFW_KEY_PAGE_DOWN: return key_pagedown;
    case GLFW_KEY_HOME: return key_home;
    case GLFW_KEY_END: return key_end;
    case GLFW_KEY_KP_DECIMAL: return key_kp_decimal;
    case GLFW_KEY_KP_DIVIDE: return key_kp_divide;
    case GLFW_KEY_KP_MULTIPLY: return key_kp_multiply;
    case GLFW_KEY_KP_SUBTRACT: return key_kp_subtract;
    case GLFW_KEY_KP_ADD: return key_kp_add;
    case GLFW_KEY_KP_ENTER: return key_kp_enter;
    case GLFW_KEY_KP_EQUAL: return key_kp_equal;
    case GLFW_KEY_LEFT_SHIFT: return key_lshift;
    case GLFW_KEY_LEFT_CONTROL: return key_lctrl;
    case GLFW_KEY_LEFT_ALT: return key_lalt;
    case GLFW_KEY_RIGHT_SHIFT: return key_rshift;
    case GLFW_KEY_RIGHT_CONTROL: return key_rctrl;
    case GLFW_KEY_RIGHT_ALT: return key_ralt;
    // Keys that 2.6 has no code for, such as Caps Lock or the Super keys, end here.
    default: return -1;
    }
}

// Tells whether the character on a key depends on the keyboard layout. The range runs from 39 to
// 96 and so covers the printable tokens except space, which lies below it.
bool key_follows_layout(int key)
{
    return (key >= GLFW_KEY_APOSTROPHE && key <= GLFW_KEY_GRAVE_ACCENT) || key == GLFW_KEY_WORLD_1
        || key == GLFW_KEY_WORLD_2;
}

// Turns the first character of a UTF-8 key name into a 2.6 key code, the upper-case ISO-8859-1
// character; whatever follows that character is ignored. For "é", the bytes C3 A9 give 0xE9, and
// the upper-casing below makes it 0xC9.
int key_from_name(const char* name)
{
    if (!name)
        return -1;
    const auto* s = reinterpret_cast<const unsigned char*>(name);
    int c;
    if (s[0] < 0x80)
        c = s[0];
    else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80)
        c = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    else
        return -1; // beyond ISO-8859-1
    // Lower-case letters sit 0x20 above their capitals in both halves of ISO-8859-1. 0xF7 is the
    // division sign, not a letter, and 0xDF and 0xFF have no capital in the set, so they stay as
    // they are.
    if (c >= 'a' && c <= 'z')
        c -= 0x20;
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        c -= 0x20;
    // Drops control codes, the space, the 0 of an empty name, and two-byte characters above 255.
    return (c >= 33 && c <= 126) || (c >= 160 && c <= 255) ? c : -1;
}

// Keeps the value unchecked, since window_hints does the clamping. Colour, depth and stencil sizes
// are refused because they are arguments of OpenWindow, not hints.
bool store_hint(Hints& hints, int target, int value)
{
    switch (target) {
    case refresh_rate: hints.refresh_rate = value; return true;
    case accum_red_bits: hints.accum_bits[0] = value; return true;
    case accum_green_bits: hints.accum_bits[1] = value; return true;
    case accum_blue_bits: hints.accum_bits[2] = value; return true;
    case accum_alpha_bits: hints.accum_bits[3] = value; return true;
    case aux_buffers: hints.aux_buffers = value; return true;
    case stereo: hints.stereo = value; return true;
    case window_no_resize: hints.no_resize = value; return true;
    case fsaa_samples: hints.samples = value; return true;
    default: return false;
    }
}

namespace {

// A requested buffer size: 2.6 takes 0 (or less) as "no preference".
int preference(int bits)
{
    return bits > 0 ? bits : GLFW_DONT_CARE;
}

// A count GLFW 3 must not see negative.
int at_least_zero(int value)
{
    return value > 0 ? value : 0;
}

} // namespace

// Fills out from the start and returns the number of entries, 16 at present; the caller's array
// must have room for them, so a new hint may need a larger max_window_hints.
size_t window_hints(const Hints& hints, int red, int green, int blue, int alpha, int depth, int stencil, Hint3* out)
{
    size_t n = 0;
    // 8 bits per channel apply when none of the three is requested. With 5, 0, 5 the green size
    // goes through as a literal 0.
    const bool default_colour = red <= 0 && green <= 0 && blue <= 0;
    out[n++] = {GLFW_RED_BITS, default_colour ? 8 : at_least_zero(red)};
    out[n++] = {GLFW_GREEN_BITS, default_colour ? 8 : at_least_zero(green)};
    out[n++] = {GLFW_BLUE_BITS, default_colour ? 8 : at_least_zero(blue)};
    out[n++] = {GLFW_ALPHA_BITS, preference(alpha)};
    out[n++] = {GLFW_DEPTH_BITS, preference(depth)};
    out[n++] = {GLFW_STENCIL_BITS, preference(stencil)};
    out[n++] = {GLFW_ACCUM_RED_BITS, at_least_zero(hints.accum_bits[0])};
    out[n++] = {GLFW_ACCUM_GREEN_BITS, at_least_zero(hints.accum_bits[1])};
    out[n++] = {GLFW_ACCUM_BLUE_BITS, at_least_zero(hints.accum_bits[2])};
    out[n++] = {GLFW_ACCUM_ALPHA_BITS, at_least_zero(hints.accum_bits[3])};
    out[n++] = {GLFW_AUX_BUFFERS, at_least_zero(hints.aux_buffers)};
    out[n++] = {GLFW_STEREO, hints.stereo ? GLFW_TRUE : GLFW_FALSE};
    out[n++] = {GLFW_RESIZABLE, hints.no_resize ? GLFW_FALSE : GLFW_TRUE};
    out[n++] = {GLFW_SAMPLES, at_least_zero(hints.samples)};
    // GLFW 3 would take a rate of 0 literally and pick the lowest one.
    out[n++] = {GLFW_REFRESH_RATE, hints.refresh_rate > 0 ? hints.refresh_rate : GLFW_DONT_CARE};
    out[n++] = {GLFW_FOCUSED, GLFW_TRUE};
    return n;
}

// Completes a missing side at 4:3, so 800 by 0 becomes 800 by 600. The products are taken in 64
// bits because a large side times 3 or 4 overflows an int.
void default_size(int& width, int& height)
{
    if (width > 0 && height <= 0)
        height = static_cast<int>(static_cast<long long>(width) * 3 / 4);
    else if (width <= 0 && height > 0)
        width = static_cast<int>(static_cast<long long>(height) * 4 / 3 > 0x7fffffff ? 0x7fffffff
                                                                                    : static_cast<long long>(height) * 4 / 3);
    // Reached when both sides were missing, and also when the division rounds down to nothing: 1
    // by 0 gives a height of 3 / 4 = 0.
    if (width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
}

// The result 0 means that the parameter has no GL query, and GetWindowParam then answers 0 itself.
unsigned gl_query_of_param(int param)
{
    switch (param) {
    case red_bits: return GL_RED_BITS;
    case green_bits: return GL_GREEN_BITS;
    case blue_bits: return GL_BLUE_BITS;
    case alpha_bits: return GL_ALPHA_BITS;
    case depth_bits: return GL_DEPTH_BITS;
    case stencil_bits: return GL_STENCIL_BITS;
    case accum_red_bits: return GL_ACCUM_RED_BITS;
    case accum_green_bits: return GL_ACCUM_GREEN_BITS;
    case accum_blue_bits: return GL_ACCUM_BLUE_BITS;
    case accum_alpha_bits: return GL_ACCUM_ALPHA_BITS;
    case aux_buffers: return GL_AUX_BUFFERS;
    default: return 0;
    }
}

namespace {

// Reads decimal digits at *p, saturating; false when there are none.
bool read_number(const char*& p, int* out)
{
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    // Digits past the ninth are consumed but not added, so the result is at most 999999999 and
    // fits an int.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v < 100000000 ? v * 10 + (*p - '0') : v;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

// Reads up to three numbers separated by dots from the start of the text. "2.1 Mesa" gives 2, 1,
// 0, while null or a text that starts with a letter gives 0, 0, 0. The three outputs are written
// unconditionally and must not be null.
void parse_gl_version(const char* text, int* major, int* minor, int* rev)
{
    int parts[3] = {0, 0, 0};
    if (text) {
        const char* p = text;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (*p != '.')
                    break;
                ++p;
            }
            if (!read_number(p, &parts[i]))
                break;
        }
    }
    *major = parts[0];
    *minor = parts[1];
    *rev = parts[2];
}

// Extension lists are separated by spaces, so a name holding one could match across two entries.
bool valid_extension_name(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == ' ')
            return false;
    return true;
}

} // namespace glfw2::tables
