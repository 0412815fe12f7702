// The GLFW 2.6 input rules, driven by plain events with no display.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glfw/glfw2_input.h"

namespace {

using glfw2::press;
using glfw2::release;
using glfw2::input::event;
using glfw2::input::event_type;

// Each callback below appends one line here, so a test checks order, count and arguments in a
// single comparison. Being global, it outlives the fixture object, so SetUp has to empty it.
std::vector<std::string> calls;

void on_key(int key, int action) { calls.push_back("key " + std::to_string(key) + " " + std::to_string(action)); }
void on_char(int c, int action) { calls.push_back("char " + std::to_string(c) + " " + std::to_string(action)); }
void on_button(int b, int action) { calls.push_back("button " + std::to_string(b) + " " + std::to_string(action)); }
void on_pos(int x, int y) { calls.push_back("pos " + std::to_string(x) + " " + std::to_string(y)); }
void on_wheel(int p) { calls.push_back("wheel " + std::to_string(p)); }
void on_size(int w, int h) { calls.push_back("size " + std::to_string(w) + " " + std::to_string(h)); }

class InputRules : public ::testing::Test {
protected:
    // The key repeat test also calls this by hand between its cases, so it must clear what the
    // case before left in both calls and s.
    void SetUp() override
    {
        calls.clear();
        glfw2::input::reset(s);
        s.open = true;
        // The initialisers go by position. Every handler but on_wheel takes two ints, so swapping
        // two of those would still compile and only show as wrong text in calls.
        s.on = {on_size, nullptr, nullptr, on_button, on_pos, on_wheel, on_key, on_char};
    }
    void key(int code, int action, int scancode = 38) { apply({event_type::key, code, action, scancode}); }
    void character(int c) { apply({event_type::character, c}); }
    void apply(const event& e) { glfw2::input::apply(s, e); }

    glfw2::input::state s;
};

TEST_F(InputRules, PressAndReleaseReachTheKeyCallbackWithTheirCharacter)
{
    key('A', press);
    character('a');
    key('A', release);
    // The release event carries no character, so "char 97 0" has to come from the 'a' remembered
    // since the press.
    const std::vector<std::string> want{"key 65 1", "char 97 1", "key 65 0", "char 97 0"};
    EXPECT_EQ(want, calls);
}

TEST_F(InputRules, AReleaseOfAKeyNotPressedIsNoEvent)
{
    key('B', release);
    EXPECT_TRUE(calls.empty());
}

TEST_F(InputRules, RepeatsReachTheCallbacksOnlyWithKeyRepeat)
{
    struct Case {
        bool key_repeat;
        std::vector<std::string> want;
    };
    for (const Case& c : {Case{false, {"key 65 1", "char 97 1"}},
                          Case{true, {"key 65 1", "char 97 1", "key 65 1", "char 97 1"}}}) {
        SetUp();
        // Set after SetUp, so that the reset in there can't overwrite it.
        s.key_repeat = c.key_repeat;
        key('A', press);
        character('a');
        key('A', press);
        character('a');
        EXPECT_EQ(c.want, calls) << "key_repeat " << c.key_repeat;
        // A repeated press leaves the key down, whether or not the repeat was reported.
        EXPECT_EQ(press, glfw2::input::query_key(s, 'A'));
    }
}

TEST_F(InputRules, StickyKeysReportAReleasedKeyPressedOnce)
{
    glfw2::input::set_sticky_keys(s, true);
    key('C', press);
    key('C', release);
    // The key is already up, yet the first query still answers press and uses up the stored press;
    // the second gives the real state.
    EXPECT_EQ(press, glfw2::input::query_key(s, 'C'));
    EXPECT_EQ(release, glfw2::input::query_key(s, 'C'));
    key('D', press);
    key('D', release);
    glfw2::input::set_sticky_keys(s, false); // forgets the pending release
    EXPECT_EQ(release, glfw2::input::query_key(s, 'D'));
}

TEST_F(InputRules, StickyMouseButtons)
{
    glfw2::input::set_sticky_mouse_buttons(s, true);
    apply({event_type::mouse_button, 1, press});
    apply({event_type::mouse_button, 1, release});
    apply({event_type::mouse_button, 9, press}); // no such button
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"button 1 1", "button 1 0"}), calls);
    EXPECT_EQ(press, glfw2::input::query_mouse_button(s, 1));
    EXPECT_EQ(release, glfw2::input::query_mouse_button(s, 1));
}

TEST_F(InputRules, KeysLostWithTheFocusTypeNoCharacterOnRelease)
{
    key('E', press);
    character('e');
    apply({event_type::focus, 0});
    key('E', release);
    glfw2::input::end_dispatch(s);
    // The key's release is reported exactly once, though the focus went before the release event
    // came. Unlike an ordinary release it brings no "char 101 0".
    EXPECT_EQ((std::vector<std::string>{"key 69 1", "char 101 1", "key 69 0"}), calls);
    EXPECT_FALSE(s.active);
}

TEST_F(InputRules, ControlCharactersAndUnknownKeysAreDropped)
{
    // 8, 127 and 150 (within 0x80 to 0x9F) are control codes and leave no line in calls; 0xE9
    // below is printable Latin-1 and does.
    character(8);
    character(127);
    character(150);
    key(-1, press, 40); // a key 2.6 can't name still types its character
    character(0xE9);
    // Code -1 is shared by all unnamed keys, so the scancode 40 is what ties this release to its
    // press and to character 233.
    key(-1, release, 40);
    EXPECT_EQ((std::vector<std::string>{"char 233 1", "char 233 0"}), calls);
}

TEST_F(InputRules, CursorPositionsAreWholePixelsReportedOnChange)
{
    apply({.type = event_type::cursor, .x = 10.7, .y = 20.2});
    apply({.type = event_type::cursor, .x = 10.1, .y = 20.9});
    // Coordinates round down, not towards zero: -0.5 becomes -1. The event before it floors to 10,
    // 20 again and so makes no call.
    apply({.type = event_type::cursor, .x = -0.5, .y = 3});
    EXPECT_EQ((std::vector<std::string>{"pos 10 20", "pos -1 3"}), calls);
}

TEST_F(InputRules, TheWheelIsAnAbsolutePositionOfWholeSteps)
{
    for (double step : {0.5, 0.5, 1.0, -3.0, 0.25})
        apply({.type = event_type::scroll, .y = step});
    // The running total goes 0.5, 1, 2, -1, -0.75. The first and last reach no new whole step, so
    // five events give three calls.
    EXPECT_EQ((std::vector<std::string>{"wheel 1", "wheel 2", "wheel -1"}), calls);
}

TEST_F(InputRules, SizeChangesOnlyAndCloseRequestsWaitForTheLayer)
{
    // Stored directly, so that the first size event brings nothing new and is not reported.
    s.width = 640;
    s.height = 480;
    apply({event_type::window_size, 640, 480});
    apply({event_type::window_size, 800, 600});
    apply({event_type::close});
    EXPECT_EQ((std::vector<std::string>{"size 800 600"}), calls);
    EXPECT_TRUE(s.close_requested);
}

TEST_F(InputRules, NothingReachesAClosedWindow)
{
    s.open = false;
    key('A', press);
    apply({.type = event_type::scroll, .y = 1});
    EXPECT_TRUE(calls.empty());
    // The press is not merely unreported: it isn't recorded as key state either.
    EXPECT_EQ(release, glfw2::input::query_key(s, 'A'));
}

} // namespace
