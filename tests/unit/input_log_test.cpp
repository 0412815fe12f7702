// The input log format: what is written reads back the same; faults are named with their line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glfw/input_log.h"

namespace {

using glfw2::input::event_type;
using glfw2::input_log::entry;

TEST(InputLog, EveryKindOfEntryReadsBackAsWritten)
{
    const std::string text = "minlua-input 1\n"
                             "# a comment, and a blank line\n"
                             "\n"
                             "0 size 800 600\n"
                             "0 focus 1\n"
                             "3 cursor 100.25 -7\n"
                             "3 button 2 press\n"
                             "4 key 65 press 38\n"
                             "4 char 233\n"
                             "5 key -1 release -1\n"
                             "6 scroll -0.5\n"
                             "7 joystick 3 axes 0.5,-1 buttons 1,0,1\n"
                             "7 joystick 4 axes - buttons -\n"
                             "8 joystick 3 absent\n"
                             "9 iconify 0\n"
                             "9 refresh\n"
                             "9 close\n";
    std::vector<entry> entries;
    std::string error;
    ASSERT_TRUE(glfw2::input_log::parse(text, "log", entries, error)) << error;
    ASSERT_EQ(14u, entries.size());
    std::string again = "minlua-input 1\n# a comment, and a blank line\n\n";
    for (const entry& e : entries)
        again += glfw2::input_log::format(e) + "\n";
    EXPECT_EQ(text, again);
    EXPECT_EQ(event_type::cursor, entries[2].event.type);
    EXPECT_DOUBLE_EQ(100.25, entries[2].event.x);
    EXPECT_TRUE(entries[8].is_joystick);
    EXPECT_EQ((std::vector<float>{0.5f, -1.0f}), entries[8].joystick.axes);
    EXPECT_FALSE(entries[10].joystick.present);
}

TEST(InputLog, FaultsAreNamedWithFileAndLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "log: empty"},
        {"minlua-input 1\n1 close", "log: truncated"},
        {"minlua-input 3\n", "log:1: written in format 3 by a newer version; this one reads format 1"},
        {"something else\n", "log:1: not an input log"},
        {"# only a comment\n", "log: not an input log"},
        {"minlua-input 1\nx close\n", "log:2: expected a frame number first, not 'x'"},
        {"minlua-input 1\n-1 close\n", "log:2: expected a frame number first, not '-1'"},
        {"minlua-input 1\n2 close\n1 close\n", "log:3: frame 1 comes after frame 2"},
        {"minlua-input 1\n1\n", "log:2: expected an event after the frame number"},
        {"minlua-input 1\n1 teleport 3\n", "log:2: teleport: unknown event 'teleport'"},
        {"minlua-input 1\n1 key 65 press\n", "log:2: key: expected a scancode (a whole number from -1 to 511), found nothing"},
        {"minlua-input 1\n1 key 65 hold 3\n", "log:2: key: expected press or release, not 'hold'"},
        {"minlua-input 1\n1 key 65 press 3 4\n", "log:2: key: too many values (from '4' on)"},
        {"minlua-input 1\n1 cursor nan 3\n", "log:2: cursor: expected x (a number), not 'nan'"},
        {"minlua-input 1\n1 cursor 1 3x\n", "log:2: cursor: expected y (a number), not '3x'"},
        {"minlua-input 1\n1 button 8 press\n", "log:2: button: expected a mouse button (a whole number from 0 to 7)"},
        {"minlua-input 1\n1 char 0\n", "log:2: char: expected a character code"},
        {"minlua-input 1\n1 size 99999999999 2\n", "log:2: size: expected a width"},
        {"minlua-input 1\n1 joystick 16 absent\n", "log:2: joystick: expected a joystick number"},
        {"minlua-input 1\n1 joystick 0 axes 1,x buttons -\n", "log:2: joystick: bad axis list '1,x'"},
        {"minlua-input 1\n1 joystick 0 axes - buttons 2\n", "log:2: joystick: bad button list '2'"},
    };
    for (const Case& c : cases) {
        std::vector<entry> entries;
        std::string error;
        EXPECT_FALSE(glfw2::input_log::parse(c.text, "log", entries, error)) << c.text;
        EXPECT_EQ(0u, error.find(c.message)) << "got: " << error << "\nwanted: " << c.message;
    }
}

TEST(InputLog, AMissingFileIsNamed)
{
    std::vector<entry> entries;
    std::string error;
    EXPECT_FALSE(glfw2::input_log::read("/nonexistent/input.log", entries, error));
    EXPECT_EQ(0u, error.find("/nonexistent/input.log: can't be read"));
}

} // namespace
