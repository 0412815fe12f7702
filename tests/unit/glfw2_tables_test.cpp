// The GLFW 2.6 layer's pure parts: key codes, hints, window parameters, version parsing, and
// the pixel work of texture loading.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_constants.h"
#include "glfw/glfw2_image.h"
#include "glfw/glfw2_tables.h"

namespace {

using namespace glfw2;
using namespace glfw2::tables;

// No single offset maps the codes. F1 to F25 shift down by 32 (290 to 258) and keypad digits by 18
// (320 to 302), while the keypad operators change order: GLFW 3 has the decimal point right after
// 9, where 2.6 has divide.
TEST(Glfw2Keys, MapsGlfw3TokensToThe26Codes)
{
    const struct {
        int glfw3, v2;
    } cases[] = {
        {GLFW_KEY_SPACE, 32}, {GLFW_KEY_APOSTROPHE, 39}, {GLFW_KEY_COMMA, 44}, {GLFW_KEY_SLASH, 47},
        {GLFW_KEY_0, 48}, {GLFW_KEY_9, 57}, {GLFW_KEY_SEMICOLON, 59}, {GLFW_KEY_EQUAL, 61}, {GLFW_KEY_A, 65},
        {GLFW_KEY_Z, 90}, {GLFW_KEY_LEFT_BRACKET, 91}, {GLFW_KEY_GRAVE_ACCENT, 96},
        {GLFW_KEY_ESCAPE, key_esc}, {GLFW_KEY_ENTER, key_enter}, {GLFW_KEY_TAB, key_tab},
        {GLFW_KEY_BACKSPACE, key_backspace}, {GLFW_KEY_INSERT, key_insert}, {GLFW_KEY_DELETE, key_del},
        {GLFW_KEY_UP, key_up}, {GLFW_KEY_DOWN, key_down}, {GLFW_KEY_LEFT, key_left}, {GLFW_KEY_RIGHT, key_right},
        {GLFW_KEY_PAGE_UP, key_pageup}, {GLFW_KEY_PAGE_DOWN, key_pagedown}, {GLFW_KEY_HOME, key_home},
        {GLFW_KEY_END, key_end}, {GLFW_KEY_F1, 258}, {GLFW_KEY_F12, 269}, {GLFW_KEY_F25, 282},
        {GLFW_KEY_KP_0, 302}, {GLFW_KEY_KP_9, 311}, {GLFW_KEY_KP_DECIMAL, 316}, {GLFW_KEY_KP_DIVIDE, 312},
        {GLFW_KEY_KP_MULTIPLY, 313}, {GLFW_KEY_KP_SUBTRACT, 314}, {GLFW_KEY_KP_ADD, 315},
        {GLFW_KEY_KP_ENTER, 318}, {GLFW_KEY_KP_EQUAL, 317}, {GLFW_KEY_LEFT_SHIFT, key_lshift},
        {GLFW_KEY_RIGHT_SHIFT, key_rshift}, {GLFW_KEY_LEFT_CONTROL, key_lctrl}, {GLFW_KEY_RIGHT_CONTROL, key_rctrl},
        {GLFW_KEY_LEFT_ALT, key_lalt}, {GLFW_KEY_RIGHT_ALT, key_ralt},
        // Keys 2.6 could not report; 280-284 and 161/162 must not pass through as other keys.
        {GLFW_KEY_CAPS_LOCK, -1}, {GLFW_KEY_SCROLL_LOCK, -1}, {GLFW_KEY_NUM_LOCK, -1},
        {GLFW_KEY_PRINT_SCREEN, -1}, {GLFW_KEY_PAUSE, -1}, {GLFW_KEY_LEFT_SUPER, -1}, {GLFW_KEY_RIGHT_SUPER, -1},
        {GLFW_KEY_MENU, -1}, {GLFW_KEY_WORLD_1, -1}, {GLFW_KEY_WORLD_2, -1}, {GLFW_KEY_UNKNOWN, -1},
        {GLFW_KEY_A + 32, -1}, {0, -1}, {100000, -1},
    };
    // A value passed through unmapped would be taken for another key: GLFW 3's Caps Lock is 280,
    // which is F23 in 2.6, and its Print Screen is 283, which is Up. GLFW_KEY_A + 32 is a lower
    // case 'a', which is no GLFW 3 token and must give -1 too.
    for (const auto& c : cases)
        EXPECT_EQ(c.v2, key_from_glfw3(c.glfw3)) << "GLFW 3 key " << c.glfw3;
}

TEST(Glfw2Keys, EveryCodeIsInThe26Range)
{
    // Starts at -1, which is GLFW_KEY_UNKNOWN, and also tries the gaps between tokens, so a number
    // that names no key is held to the same rule.
    for (int key = -1; key <= GLFW_KEY_LAST; ++key) {
        const int code = key_from_glfw3(key);
        // key_special itself (256) is only a base and never a valid result, hence the strict
        // comparison; key_last (318, keypad Enter) is valid.
        EXPECT_TRUE(code == -1 || (code >= 32 && code <= 126) || (code > key_special && code <= key_last)) << key;
    }
}

// A name is one UTF-8 character, decoded to Latin-1 and then upper-cased. For é the bytes C3 A9
// give 0xE9, and less 0x20 that is 0xC9. The same step would turn ÷ (0xF7) into × (0xD7), so ÷ has
// to be left out of it. A lead byte with nothing after it, as in the lone C3, gives -1, and so
// does a character past Latin-1 such as €.
TEST(Glfw2Keys, LayoutNamesGiveUpperCaseLatin1Codes)
{
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"a", 'A'}, {"z", 'Z'}, {"Q", 'Q'}, {"1", '1'}, {"/", '/'}, {"<", '<'}, {"~", '~'},
        {"\xc3\xa9", 0xC9},  // é → É
        {"\xc3\xbe", 0xDE},  // þ → Þ
        {"\xc3\xb7", 0xF7},  // ÷ has no upper case
        {"\xc2\xa7", 0xA7},  // §
        {"\xc3\x9f", 0xDF},  // ß stays
        {" ", -1}, {"", -1}, {"\x7f", -1}, {"\xc2\x80", -1}, {"\xe2\x82\xac", -1}, // space, DEL, C1, €
        {"\xc3", -1}, {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, key_from_name(c.name)) << (c.name ? c.name : "null");
    // WORLD_1 follows the layout although key_from_glfw3 gives -1 for it, so a code for that key
    // can come only from its name. Space, keypad and Escape keep their fixed codes whatever the
    // layout.
    EXPECT_TRUE(key_follows_layout(GLFW_KEY_A));
    EXPECT_TRUE(key_follows_layout(GLFW_KEY_WORLD_1));
    EXPECT_FALSE(key_follows_layout(GLFW_KEY_SPACE));
    EXPECT_FALSE(key_follows_layout(GLFW_KEY_KP_1));
    EXPECT_FALSE(key_follows_layout(GLFW_KEY_ESCAPE));
}

// Finds a hint among the first n entries; if it was given twice, the first value counts. A missing
// hint is recorded as a failure here, because the 0 returned could otherwise pass for an expected
// 0, as with GLFW_SAMPLES or GLFW_AUX_BUFFERS.
int hint_value(const Hint3* hints, size_t n, int hint)
{
    for (size_t i = 0; i < n; ++i)
        if (hints[i].hint == hint)
            return hints[i].value;
    ADD_FAILURE() << "hint " << hint << " not given";
    return 0;
}

TEST(Glfw2Hints, StoresThe26TargetsOnly)
{
    Hints hints;
    const int targets[] = {refresh_rate, accum_red_bits, accum_green_bits, accum_blue_bits, accum_alpha_bits,
                           aux_buffers, stereo, window_no_resize, fsaa_samples};
    // Each target gets its own value, 1 to 9, so a value stored in the wrong field shows up below.
    // The bound 9 has to follow the length of targets.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(store_hint(hints, targets[i], i + 1));
    // red_bits and stencil_bits are window parameters, not hints. The checks below run after these
    // calls, so they also show that no refused 99 landed in a field.
    for (int target : {0, opened, red_bits, stencil_bits, 0x20014, -1})
        EXPECT_FALSE(store_hint(hints, target, 99));
    EXPECT_EQ(1, hints.refresh_rate);
    EXPECT_EQ(2, hints.accum_bits[0]);
    EXPECT_EQ(5, hints.accum_bits[3]);
    EXPECT_EQ(6, hints.aux_buffers);
    EXPECT_EQ(7, hints.stereo);
    EXPECT_EQ(8, hints.no_resize);
    EXPECT_EQ(9, hints.samples);
}

TEST(Glfw2Hints, TranslateToGlfw3WindowHints)
{
    Hint3 out[max_window_hints];
    Hints defaults;
    size_t n = window_hints(defaults, 0, 0, 0, 0, 0, 0, out);
    // An assertion that stops the test, since hint_value would read past the end of out if n were
    // larger.
    ASSERT_LE(n, max_window_hints);
    // Colour 0,0,0 is 8 bits each; other sizes of 0 are no preference.
    EXPECT_EQ(8, hint_value(out, n, GLFW_RED_BITS));
    EXPECT_EQ(8, hint_value(out, n, GLFW_BLUE_BITS));
    EXPECT_EQ(GLFW_DONT_CARE, hint_value(out, n, GLFW_ALPHA_BITS));
    EXPECT_EQ(GLFW_DONT_CARE, hint_value(out, n, GLFW_DEPTH_BITS));
    EXPECT_EQ(GLFW_DONT_CARE, hint_value(out, n, GLFW_STENCIL_BITS));
    EXPECT_EQ(GLFW_DONT_CARE, hint_value(out, n, GLFW_REFRESH_RATE));
    EXPECT_EQ(0, hint_value(out, n, GLFW_SAMPLES));
    EXPECT_EQ(GLFW_FALSE, hint_value(out, n, GLFW_STEREO));
    // The sense is inverted: 2.6 has a "no resize" hint, GLFW 3 a "resizable" one, so the default
    // 0 becomes GLFW_TRUE.
    EXPECT_EQ(GLFW_TRUE, hint_value(out, n, GLFW_RESIZABLE));

    Hints set;
    set.refresh_rate = 60;
    set.accum_bits[1] = 16;
    // Values out of the ordinary: a negative count has to come out as 0, and a stereo of 5 as
    // GLFW_TRUE, since nonzero means on.
    set.aux_buffers = -3;
    set.stereo = 5;
    set.no_resize = 1;
    set.samples = 4;
    // The sizes go red, green, blue, alpha, depth, stencil. The stencil's -1 asks for no
    // preference, just as 0 does for the sizes other than colour.
    n = window_hints(set, 5, 6, 5, 8, 24, -1, out);
    EXPECT_EQ(5, hint_value(out, n, GLFW_RED_BITS));
    EXPECT_EQ(6, hint_value(out, n, GLFW_GREEN_BITS));
    EXPECT_EQ(8, hint_value(out, n, GLFW_ALPHA_BITS));
    EXPECT_EQ(24, hint_value(out, n, GLFW_DEPTH_BITS));
    EXPECT_EQ(GLFW_DONT_CARE, hint_value(out, n, GLFW_STENCIL_BITS));
    EXPECT_EQ(60, hint_value(out, n, GLFW_REFRESH_RATE));
    EXPECT_EQ(16, hint_value(out, n, GLFW_ACCUM_GREEN_BITS));
    EXPECT_EQ(0, hint_value(out, n, GLFW_AUX_BUFFERS));
    EXPECT_EQ(GLFW_TRUE, hint_value(out, n, GLFW_STEREO));
    EXPECT_EQ(GLFW_FALSE, hint_value(out, n, GLFW_RESIZABLE));
    EXPECT_EQ(4, hint_value(out, n, GLFW_SAMPLES));
}

// A side of zero or less is derived from the other at 4:3: 800 wide gives 800 * 3 / 4 = 600 high,
// and 300 high gives 400 wide. If neither is given, or the one given is as small as 1 x 0, the
// result is 640 x 480. At the int limit the product needs a wider type: a height of 2147483647
// would want a width of 2863311529, which is capped, while that width gives 1610612735, which
// comes out only when multiplying before dividing.
TEST(Glfw2Window, SizeDefaultsFollowThe43Rule)
{
    const struct {
        int w, h, want_w, want_h;
    } cases[] = {
        {800, 600, 800, 600}, {800, 0, 800, 600}, {0, 300, 400, 300}, {0, 0, 640, 480}, {-5, -5, 640, 480},
        {1, 0, 640, 480}, {0, 2147483647, 2147483647, 2147483647}, {2147483647, -1, 2147483647, 1610612735},
    };
    for (const auto& c : cases) {
        // default_size changes its arguments in place, so it works on copies and the row stays
        // intact for the messages.
        int w = c.w, h = c.h;
        default_size(w, h);
        EXPECT_EQ(c.want_w, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.want_h, h) << c.w << "x" << c.h;
    }
}

TEST(Glfw2Window, BufferParamsAreGlQueries)
{
    // The GL macros are plain int constants while the function returns an unsigned value; the
    // casts keep the comparison between like types.
    EXPECT_EQ(unsigned(GL_RED_BITS), gl_query_of_param(red_bits));
    EXPECT_EQ(unsigned(GL_STENCIL_BITS), gl_query_of_param(stencil_bits));
    EXPECT_EQ(unsigned(GL_ACCUM_ALPHA_BITS), gl_query_of_param(accum_alpha_bits));
    EXPECT_EQ(unsigned(GL_AUX_BUFFERS), gl_query_of_param(aux_buffers));
    // 0 means that GL has no query for the parameter, so its value has to come from elsewhere.
    // Numbers that are no parameter at all give 0 too.
    for (int param : {opened, active, iconified, accelerated, refresh_rate, stereo, window_no_resize, fsaa_samples, 0, -1})
        EXPECT_EQ(0u, gl_query_of_param(param)) << param;
}

// Reads up to three numbers separated by dots and stops at the first thing that doesn't fit,
// leaving the rest 0. "x.1" gives nothing, and in "1..2" the empty second part ends the parse, so
// the 2 is not taken as a minor or revision. A number too long for an int is capped at 999999999,
// but its remaining digits are still consumed, so the ".1" after it is read.
TEST(Glfw2Window, ParsesGlVersions)
{
    const struct {
        const char* text;
        int major, minor, rev;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 0}, {"1.1.0", 1, 1, 0}, {"2.1.3 NVIDIA", 2, 1, 3},
        {"3", 3, 0, 0}, {"", 0, 0, 0}, {nullptr, 0, 0, 0}, {"x.1", 0, 0, 0}, {"1..2", 1, 0, 0},
        {"99999999999999.1", 999999999, 1, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that all three are written, even for null or empty text.
        int major = -1, minor = -1, rev = -1;
        parse_gl_version(c.text, &major, &minor, &rev);
        EXPECT_EQ(c.major, major) << (c.text ? c.text : "null");
        EXPECT_EQ(c.minor, minor) << (c.text ? c.text : "null");
        EXPECT_EQ(c.rev, rev) << (c.text ? c.text : "null");
    }
}

// GL's classic extension string separates names by spaces. In a search of that string, a query
// with a space could match two neighbouring names and an empty one would match anything.
TEST(Glfw2Window, ExtensionNamesHaveNoSpaces)
{
    EXPECT_TRUE(valid_extension_name("GL_ARB_multitexture"));
    EXPECT_FALSE(valid_extension_name("GL_ARB_multitexture GL_EXT_abgr"));
    EXPECT_FALSE(valid_extension_name(""));
    EXPECT_FALSE(valid_extension_name(nullptr));
}

// --- texture pixels ---

image::Image make_image(int w, int h, int c, std::vector<unsigned char> bytes)
{
    image::Image img;
    // The image takes over this malloc'd block, and each test that calls make_image hands it to
    // image::free_pixels. bytes must hold w * h * c values, as bytes_of reads that many.
    img.pixels = static_cast<unsigned char*>(std::malloc(bytes.size()));
    std::memcpy(img.pixels, bytes.data(), bytes.size());
    img.width = w;
    img.height = h;
    img.components = c;
    return img;
}

std::vector<unsigned char> bytes_of(const image::Image& img)
{
    // The cast comes first so that the whole product is computed in size_t. Rows are taken as
    // tightly packed, with no padding.
    return {img.pixels, img.pixels + static_cast<size_t>(img.width) * img.height * img.components};
}

TEST(Glfw2Image, FlipsRows)
{
    image::Image img = make_image(2, 3, 1, {1, 2, 3, 4, 5, 6});
    image::flip_rows(img);
    // Whole rows trade places: the middle row 3, 4 stays, and within a row the pixels keep their
    // order.
    EXPECT_EQ((std::vector<unsigned char>{5, 6, 3, 4, 1, 2}), bytes_of(img));
    image::free_pixels(img);
}

TEST(Glfw2Image, RescalesUpToPowersOfTwo)
{
    EXPECT_EQ(1, image::next_power_of_two(1));
    EXPECT_EQ(4, image::next_power_of_two(3));
    EXPECT_EQ(65536, image::next_power_of_two(65535));
    // The next power would be 2^31, which doesn't fit an int; 0 reports that instead of
    // overflowing.
    EXPECT_EQ(0, image::next_power_of_two(0x40000001));

    // A 3x1 ramp becomes 4x1: samples at 0, 2/3, 4/3 and 2 of the source.
    image::Image img = make_image(3, 1, 1, {0, 90, 180});
    ASSERT_TRUE(image::rescale_to_powers_of_two(img));
    EXPECT_EQ(4, img.width);
    EXPECT_EQ(1, img.height);
    // The step is (3 - 1) / (4 - 1), so both end pixels keep their values. In between, 2/3 of the
    // way from 0 to 90 is 60, and 1/3 of the way from 90 to 180 is 120.
    EXPECT_EQ((std::vector<unsigned char>{0, 60, 120, 180}), bytes_of(img));
    image::free_pixels(img);

    // Already powers of two: untouched. The top of the range saturates at 255.
    image::Image square = make_image(2, 2, 2, {255, 1, 255, 2, 255, 3, 255, 4});
    unsigned char* before = square.pixels;
    ASSERT_TRUE(image::rescale_to_powers_of_two(square));
    // The same pointer means that no new buffer was made, not just that the bytes are equal.
    EXPECT_EQ(before, square.pixels);
    image::free_pixels(square);

    // Here the height grows from 3 to 4. Interpolating between equal values of 255 must neither
    // wrap past 255 nor lose one to rounding. The width stays 1, where a step of (old - 1) / (new
    // - 1) would divide by zero.
    image::Image white = make_image(1, 3, 1, {255, 255, 255});
    ASSERT_TRUE(image::rescale_to_powers_of_two(white));
    EXPECT_EQ((std::vector<unsigned char>{255, 255, 255, 255}), bytes_of(white));
    image::free_pixels(white);
}

// Writes bytes to a temporary file and returns its path.
std::string temp_file(const std::vector<unsigned char>& bytes)
{
    // A writable array, since mkstemp replaces the X's with the name it picks.
    char path[] = "/tmp/glfw2-tga-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // The stream takes over fd, so the fclose below closes both. The file itself stays until the
    // caller removes it.
    FILE* f = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(Glfw2Image, ReadsTgaTopRowFirst)
{
    // 2x2, 24 bits, stored bottom row first (origin bottom-left): blue green / red white.
    const std::vector<unsigned char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
                                             0, 0, 255, 255, 255, 255,  // bottom: red, white
                                             255, 0, 0, 0, 255, 0};     // top: blue, green
    const std::string path = temp_file(file);
    image::Image img;
    ASSERT_TRUE(image::read_tga(path.c_str(), img, 1 << 16));
    EXPECT_EQ(3, img.components);
    // Two conversions show here: the rows come out top first although the file stores the bottom
    // first, and the file's blue, green, red order becomes red, green, blue. The stored 255, 0, 0
    // is therefore blue and comes out as 0, 0, 255.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}), bytes_of(img));
    image::free_pixels(img);
    // Too large a side is refused from the header.
    EXPECT_FALSE(image::read_tga(path.c_str(), img, 1));

    // Ten bytes end inside the 18-byte header, before the width and height.
    const std::string truncated = temp_file({file.begin(), file.begin() + 10});
    EXPECT_FALSE(image::read_tga(truncated.c_str(), img, 1 << 16));
    // After the refusals, img holds no pointer to the first image's freed pixels.
    EXPECT_EQ(nullptr, img.pixels);
    EXPECT_FALSE(image::read_tga("/nonexistent/file.tga", img, 1 << 16));
    EXPECT_FALSE(image::read_tga(nullptr, img, 1 << 16));
    std::remove(path.c_str());
    std::remove(truncated.c_str());
}

// Pins the list row by row, so a constant added, dropped, moved or renumbered fails here. Equal
// values under two names are intended, such as KEY_KP_ENTER and KEY_LAST. window_no_resize and
// fsaa_samples, though accepted as hints by store_hint, are not in this table.
TEST(Glfw2Constants, LuaTableKeepsTheNamesValuesAndOrderOf2_6)
{
    // The module's table as it was written out by hand before it came from the layer's list.
    const struct {
        const char* name;
        int value;
    } expected[] = {
    {"TRUE", 1}, {"FALSE", 0}, {"VERSION_MAJOR", 2}, {"VERSION_MINOR", 6}, {"VERSION_REVISION", 0},
    {"PRESS", 1}, {"RELEASE", 0}, {"KEY_SPACE", 32}, {"KEY_SPECIAL", 256}, {"KEY_ESC", 257},
    {"KEY_F1", 258}, {"KEY_F2", 259}, {"KEY_F3", 260}, {"KEY_F4", 261}, {"KEY_F5", 262},
    {"KEY_F6", 263}, {"KEY_F7", 264}, {"KEY_F8", 265}, {"KEY_F9", 266}, {"KEY_F10", 267},
    {"KEY_F11", 268}, {"KEY_F12", 269}, {"KEY_F13", 270}, {"KEY_F14", 271}, {"KEY_F15", 272},
    {"KEY_F16", 273}, {"KEY_F17", 274}, {"KEY_F18", 275}, {"KEY_F19", 276}, {"KEY_F20", 277},
    {"KEY_F21", 278}, {"KEY_F22", 279}, {"KEY_F23", 280}, {"KEY_F24", 281}, {"KEY_F25", 282},
    {"KEY_UP", 283}, {"KEY_DOWN", 284}, {"KEY_LEFT", 285}, {"KEY_RIGHT", 286}, {"KEY_LSHIFT", 287},
    {"KEY_RSHIFT", 288}, {"KEY_LCTRL", 289}, {"KEY_RCTRL", 290}, {"KEY_LALT", 291},
    {"KEY_RALT", 292}, {"KEY_TAB", 293}, {"KEY_ENTER", 294}, {"KEY_BACKSPACE", 295},
    {"KEY_INSERT", 296}, {"KEY_DEL", 297}, {"KEY_PAGEUP", 298}, {"KEY_PAGEDOWN", 299},
    {"KEY_HOME", 300}, {"KEY_END", 301}, {"KEY_KP_0", 302}, {"KEY_KP_1", 303}, {"KEY_KP_2", 304},
    {"KEY_KP_3", 305}, {"KEY_KP_4", 306}, {"KEY_KP_5", 307}, {"KEY_KP_6", 308}, {"KEY_KP_7", 309},
    {"KEY_KP_8", 310}, {"KEY_KP_9", 311}, {"KEY_KP_DIVIDE", 312}, {"KEY_KP_MULTIPLY", 313},
    {"KEY_KP_SUBTRACT", 314}, {"KEY_KP_ADD", 315}, {"KEY_KP_DECIMAL", 316}, {"KEY_KP_EQUAL", 317},
    {"KEY_KP_ENTER", 318}, {"KEY_LAST", 318}, {"MOUSE_BUTTON_1", 0}, {"MOUSE_BUTTON_2", 1},
    {"MOUSE_BUTTON_3", 2}, {"MOUSE_BUTTON_4", 3}, {"MOUSE_BUTTON_5", 4}, {"MOUSE_BUTTON_6", 5},
    {"MOUSE_BUTTON_7", 6}, {"MOUSE_BUTTON_8", 7}, {"MOUSE_BUTTON_LAST", 7},
    {"MOUSE_BUTTON_LEFT", 0}, {"MOUSE_BUTTON_RIGHT", 1}, {"MOUSE_BUTTON_MIDDLE", 2},
    {"JOYSTICK_1", 0}, {"JOYSTICK_2", 1}, {"JOYSTICK_3", 2}, {"JOYSTICK_4", 3}, {"JOYSTICK_5", 4},
    {"JOYSTICK_6", 5}, {"JOYSTICK_7", 6}, {"JOYSTICK_8", 7}, {"JOYSTICK_9", 8}, {"JOYSTICK_10", 9},
    {"JOYSTICK_11", 10}, {"JOYSTICK_12", 11}, {"JOYSTICK_13", 12}, {"JOYSTICK_14", 13},
    {"JOYSTICK_15", 14}, {"JOYSTICK_16", 15}, {"JOYSTICK_LAST", 15}, {"WINDOW", 0x10001},
    {"FULLSCREEN", 0x10002}, {"OPENED", 0x20001}, {"ACTIVE", 0x20002}, {"ICONIFIED", 0x20003},
    {"ACCELERATED", 0x20004}, {"RED_BITS", 0x20005}, {"GREEN_BITS", 0x20006},
    {"BLUE_BITS", 0x20007}, {"ALPHA_BITS", 0x20008}, {"DEPTH_BITS", 0x20009},
    {"STENCIL_BITS", 0x2000a}, {"REFRESH_RATE", 0x2000b}, {"ACCUM_RED_BITS", 0x2000c},
    {"ACCUM_GREEN_BITS", 0x2000d}, {"ACCUM_BLUE_BITS", 0x2000e}, {"ACCUM_ALPHA_BITS", 0x2000f},
    {"AUX_BUFFERS", 0x20010}, {"STEREO", 0x20011}, {"MOUSE_CURSOR", 0x30001},
    {"STICKY_KEYS", 0x30002}, {"STICKY_MOUSE_BUTTONS", 0x30003}, {"SYSTEM_KEYS", 0x30004},
    {"KEY_REPEAT", 0x30005}, {"AUTO_POLL_EVENTS", 0x30006}, {"WAIT", 0x40001}, {"NOWAIT", 0x40002},
    {"PRESENT", 0x50001}, {"AXES", 0x50002}, {"BUTTONS", 0x50003}, {"NO_RESCALE_BIT", 1},
    {"ORIGIN_UL_BIT", 2}, {"BUILD_MIPMAPS_BIT", 4}, {"ALPHA_MAP_BIT", 8}, {"INFINITY", 0x186a0},
    };
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(std::size(expected), glfw2::lua_constants.size());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Compares the text; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(expected[i].name, glfw2::lua_constants[i].name) << "row " << i;
        EXPECT_EQ(expected[i].value, glfw2::lua_constants[i].value) << expected[i].name;
    }
}

} // namespace
