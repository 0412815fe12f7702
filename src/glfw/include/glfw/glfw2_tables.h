#pragma once
// The pure translations of the GLFW 2.6 layer: key codes, hints, window parameters and the
// small parsers. No window system is touched here, so the unit tests run without a display.
#include <cstddef>

#include "common/number_conversions.h"

namespace glfw2::tables {

// The 2.6 key code of a GLFW 3 key token by the US-layout table, or -1 for a key that 2.6
// could not report (Caps Lock, Super, Menu, unknown keys, the two extra keys of non-US
// keyboards).
int key_from_glfw3(int key);

// Whether a GLFW 3 token names a key whose 2.6 code follows the keyboard layout (printable
// keys outside the keypad): its code is then taken from the key's name when it has one.
bool key_follows_layout(int key);

// The 2.6 code of a key whose layout name is the UTF-8 text name: its first character
// upper-cased within ISO-8859-1, if that is 33-126 or 160-255; -1 otherwise.
int key_from_name(const char* name);

// The pending window hints of 2.6: consumed by the next OpenWindow.
struct Hints {
    int refresh_rate = 0;
    int accum_bits[4] = {0, 0, 0, 0};
    int aux_buffers = 0;
    int stereo = 0;
    int no_resize = 0;
    int samples = 0;
};

// Stores a hint; false (and nothing stored) for a target 2.6 does not know.
bool store_hint(Hints& hints, int target, int value);

// One GLFW 3 window hint.
struct Hint3 {
    int hint, value;
};
constexpr size_t max_window_hints = 16;

// The GLFW 3 window hints that ask for a 2.6 window with these bit depths and hints.
// Returns how many it wrote to out (at most max_window_hints).
size_t window_hints(const Hints& hints, int red, int green, int blue, int alpha, int depth,
                    int stencil, Hint3* out);

// 2.6's size defaults: one side <= 0 follows the other at 4:3, both <= 0 give 640x480.
void default_size(int& width, int& height);

// The OpenGL state query (glGetIntegerv) that answers a window parameter, or 0 when the
// parameter is not a buffer size.
unsigned gl_query_of_param(int param);

// Parses "major[.minor[.release]]..." as glGetString(GL_VERSION) gives it; missing parts are 0.
void parse_gl_version(const char* text, int* major, int* minor, int* rev);

// A double as an int: truncated toward zero, NaN as 0, beyond the range the nearest int.
// Inline: every integer argument of the Lua module passes through it.
inline int saturate_to_int(double value)
{
    return numconv::saturate_to_int32(value);
}

// Whether name can be an extension name at all: not null, not empty, no space.
bool valid_extension_name(const char* name);

} // namespace glfw2::tables
