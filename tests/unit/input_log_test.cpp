// The input log format: what is written reads back the same; faults are named with their line.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "glfw/input_log.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using glfw2::input::event_type;
using glfw2::input_log::entry;

// Whether a message can go to a terminal as it is: printable ASCII alone.
bool printable(const std::string& text)
{
    // Reading bytes as unsigned matters where plain char is signed: there 0xC3 would be negative,
    // whereas here it is 195 and fails the upper bound. Line breaks and tabs fail too, so a
    // message that passes is also a single line.
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f)
            return false;
    return true;
}

// A round trip through parse() and format(). The text is already in the form format() writes
// (100.25, -7, "-" for an empty list), so any change in how a number or a word is written makes
// the final comparison fail.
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
    // Seventeen lines give 14 entries: the header, the comment and the blank line leave none
    // behind. The indices used below count entries, not lines: entries[2] is the cursor line and
    // entries[8] the first joystick line.
    ASSERT_EQ(14u, entries.size());
    // format() gives one event line without its line break, so the three lines that have no entry
    // are put back by hand.
    std::string again = "minlua-input 1\n# a comment, and a blank line\n\n";
    for (const entry& e : entries)
        again += glfw2::input_log::format(e) + "\n";
    EXPECT_EQ(text, again);
    EXPECT_EQ(event_type::cursor, entries[2].event.type);
    EXPECT_DOUBLE_EQ(100.25, entries[2].event.x);
    // A joystick line is marked by is_joystick and keeps its values in the joystick member, where
    // the other kinds use event. An "absent" line is a joystick entry as well, with present false.
    EXPECT_TRUE(entries[8].is_joystick);
    EXPECT_EQ((std::vector<float>{0.5f, -1.0f}), entries[8].joystick.axes);
    EXPECT_FALSE(entries[10].joystick.present);
}

TEST(InputLog, FaultsAreNamedWithFileAndLine)
{
    // The text is a string_view so that it can hold zero bytes. A plain literal would end at the
    // first one, which is why those cases carry the sv suffix: it takes the length from the
    // literal.
    struct Case {
        std::string_view text;
        const char* message;
    };
    // Each text has one fault, mostly on the line after a good header. Positions count from 1:
    // "minlua-input 1" is 14 characters, so a zero byte right after it is byte 15. The second case
    // is a log cut off in the middle of a word: its last line is refused, not dropped.
    const Case cases[] = {
        {"", "log: empty"},
        {"minlua-input 1\n3 key 65 pre", "log:2: key: expected press or release, not 'pre'"},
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
        // A zero byte ends a C string: what follows it must not be lost unseen.
        {"minlua-input 1\0junk\n"sv, "log:1: a zero byte (byte 15 of the line): an input log is text"},
        {"minlua-input 1\n1\0garbage close\n"sv, "log:2: a zero byte (byte 2 of the line)"},
        {"minlua-input 1\n# a comment \0\n"sv, "log:2: a zero byte"},
        {"\xEF\xBB\xBFminlua-input 1\n", "log:1: starts with a UTF-8 byte-order mark: save the file without it"},
        {"\xFF\xFEm\0i\0"sv, "log:1: starts with a UTF-16 byte-order mark: an input log is ASCII text"},
        {"minlua-input 1\r1 close\r", "log:1: not an input log: its lines end in a carriage return alone"},
        // Bad words are shown escaped, so that a log can't drive the terminal.
        {"minlua-input 1\n1 tele\x1b[2Jport 3\n", "log:2: tele\\x1b[2Jport: unknown event 'tele\\x1b[2Jport'"},
        {"minlua-input 1\n1 cursor 1 \x07\xC3\xA9\\\n", "log:2: cursor: expected y (a number), not '\\x07\\xc3\\xa9\\x5c'"},
        {"\x1b]0;title\x07\n", "log:1: not an input log"},
    };
    for (const Case& c : cases) {
        std::vector<entry> entries;
        std::string error;
        EXPECT_FALSE(glfw2::input_log::parse(std::string(c.text), "log", entries, error)) << c.text;
        // find() returning 0 means that the error starts with the expected text. A message may
        // therefore go on after it, as the shorter expectations allow, but the file name, line and
        // reason must come first.
        EXPECT_EQ(0u, error.find(c.message)) << "got: " << error << "\nwanted: " << c.message;
        // Checked for every case, not just those with control bytes in them, so a new message that
        // quotes its input raw is caught once a case here reaches it.
        EXPECT_TRUE(printable(error)) << error;
    }
}

// What editors save: no line break after the last line, or CR LF line ends.
TEST(InputLog, ALastLineWithoutItsBreakAndCrLfLineEndsRead)
{
    // The reference log, with plain line feeds and a final break. Its three entries are what each
    // variant below must give.
    const std::string lf = "minlua-input 1\n# comment\n\n2 cursor 1 2\n3 key 65 press 38\n4 close\n";
    std::vector<entry> expected;
    std::string error;
    ASSERT_TRUE(glfw2::input_log::parse(lf, "log", expected, error)) << error;
    ASSERT_EQ(3u, expected.size());
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    // Four endings: LF without the last break, full CR LF, CR LF without the last pair, and CR LF
    // without only the final line feed. The last one leaves a lone carriage return after "close",
    // which must not become part of the word.
    for (const std::string& text : {lf.substr(0, lf.size() - 1), crlf, crlf.substr(0, crlf.size() - 2),
                                    crlf.substr(0, crlf.size() - 1)}) {
        std::vector<entry> entries;
        ASSERT_TRUE(glfw2::input_log::parse(text, "log", entries, error)) << error;
        ASSERT_EQ(expected.size(), entries.size());
        // Comparing the formatted lines covers everything a log line holds, for any kind of entry,
        // and shows readable text on a failure.
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(glfw2::input_log::format(expected[i]), glfw2::input_log::format(entries[i]));
    }
    std::vector<entry> entries;
    // A header alone is a valid log without events, even with no line break. An empty text, by
    // contrast, is an error.
    EXPECT_TRUE(glfw2::input_log::parse("minlua-input 1", "log", entries, error)) << error;
    EXPECT_TRUE(entries.empty());
}

// The rate of a recording on the fixed clock: from the first comment that notes it; other
// comments, and notes that aren't whole numbers, are comments like any other.
TEST(InputLog, TheRecordedRateComesFromItsComment)
{
    // The second case has two notes, extra spaces and CR LF ends: 25 wins over the later 30. "60
    // or so" gives 0, not 60, since the whole rest of the comment must be the number.
    const struct {
        const char* text;
        int fps;
    } cases[] = {
        {"minlua-input 1\n# recorded at MINLUA_FPS=60\n1 close\n", 60},
        {"minlua-input 1\r\n#  recorded  at MINLUA_FPS=25\r\n# recorded at MINLUA_FPS=30\n", 25},
        {"minlua-input 1\n# recorded at MINLUA_FPS=sixty\n", 0},
        {"minlua-input 1\n# recorded at MINLUA_FPS=60 or so\n", 0},
        {"minlua-input 1\n# a comment\n2 close\n", 0},
    };
    for (const auto& c : cases) {
        std::vector<entry> entries;
        std::string error;
        // Starts at a value that no case expects, so a 0 shows that parse() stored it and did not
        // just leave the variable alone.
        int fps = -1;
        ASSERT_TRUE(glfw2::input_log::parse(c.text, "log", entries, error, &fps)) << error;
        EXPECT_EQ(c.fps, fps) << c.text;
    }
}

// Tests both sides of each limit where that is cheap. The line limit counts the bytes before the
// line break: "#" and 4095 dashes make 4096 and are read, one dash more is refused, with or
// without a break after it.
TEST(InputLog, LinesSizeAndEventsAreLimited)
{
    using glfw2::input_log::max_events;
    using glfw2::input_log::max_line_bytes;
    using glfw2::input_log::max_log_bytes;
    const std::string header = "minlua-input 1\n";
    struct Case {
        std::string text;
        const char* message; // nullptr: the text is read
    };
    const Case cases[] = {
        {header + "#" + std::string(max_line_bytes - 1, '-') + "\n", nullptr},
        {header + "#" + std::string(max_line_bytes, '-') + "\n", "log:2: longer than 4096 bytes"},
        {header + "#" + std::string(max_line_bytes, '-'), "log:2: longer than 4096 bytes"},
        {header + "1 " + std::string(10 << 20, 'x') + " 2\n", "log:2: longer than 4096 bytes"},
        // A long bad word is shown cut short.
        {header + "1 cursor " + std::string(1000, 'x') + " 2\n",
         "log:2: cursor: expected x (a number), not 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {std::string(max_log_bytes + 1, '\n'), "log: too large: an input log may have at most 67108864 bytes (64 MiB)"},
    };
    for (const Case& c : cases) {
        std::vector<entry> entries;
        std::string error;
        // The error is cut to 200 characters in the output because some inputs are megabytes long,
        // and a message that quoted one whole would flood the test log.
        EXPECT_EQ(c.message == nullptr, glfw2::input_log::parse(c.text, "log", entries, error)) << error.substr(0, 200);
        // The guard is needed: find() must not be given the null pointer that marks a readable
        // text.
        if (c.message) {
            EXPECT_EQ(0u, error.find(c.message)) << "got: " << error.substr(0, 200) << "\nwanted: " << c.message;
        }
        // Keeps messages short whatever the input, even for a word of 10 MiB. It holds trivially
        // for the text that is read, whose error stays empty.
        EXPECT_LT(error.size(), 120u) << error.substr(0, 200);
    }
    // The line refused is the one of the event past the limit: no sooner, no later.
    std::string events = header;
    for (size_t i = 0; i < max_events; ++i)
        events += "0 close\n";
    events += "# and one more\n1 close\n";
    std::vector<entry> entries;
    std::string error;
    EXPECT_FALSE(glfw2::input_log::parse(events, "log", entries, error));
    EXPECT_EQ("log:2000003: more than 2000000 events, the most a replay takes", error);
}

TEST(InputLog, AMissingFileIsNamed)
{
    std::vector<entry> entries;
    std::string error;
    EXPECT_FALSE(glfw2::input_log::read("/nonexistent/input.log", entries, error));
    EXPECT_EQ(0u, error.find("/nonexistent/input.log: can't be read"));
}

// A private folder, removed again by the destructor.
struct TempFolder {
    // Stays empty if the folder could not be made. The test checks for that first, and the
    // destructor then has nothing to remove.
    fs::path dir;
    TempFolder()
    {
        // mkdtemp() replaces the six X's in place, so it needs a writable string of its own, and
        // the name is right only after the call succeeds.
        std::string name = (fs::temp_directory_path() / "input-log-test.XXXXXX").string();
        if (mkdtemp(name.data()))
            dir = name;
    }
    ~TempFolder()
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
};

// Devices, FIFOs and directories are refused before they are read: /dev/zero never ends, and a
// FIFO nobody writes would block its reader for ever. Another thread stands in for a writer of
// the FIFO: a reader that opened it is let go and fails the test instead of hanging it.
TEST(InputLog, OnlyRegularFilesAreRead)
{
    // Declared first and so destroyed last: the folder outlives the other locals of the test.
    TempFolder temp;
    ASSERT_FALSE(temp.dir.empty());
    const fs::path fifo = temp.dir / "fifo", log = temp.dir / "input.log", big = temp.dir / "big.log";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    fs::create_directory(temp.dir / "dir");
    // The links check that read() judges what a path leads to: links to the FIFO and the folder
    // are refused like their targets, while the link to the log is read at the end.
    fs::create_symlink(fifo, temp.dir / "to-fifo");
    fs::create_symlink(temp.dir / "dir", temp.dir / "to-dir");
    fs::create_symlink(log, temp.dir / "to-log");
    std::FILE* file = std::fopen(log.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs("minlua-input 1\n5 close\n", file);
    std::fclose(file);
    // Sparse: it takes no disk space.
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Grows the empty file to 67108865 bytes, one past the limit, which is the size that the last
    // message below must name.
    ASSERT_EQ(0, ftruncate(fd, glfw2::input_log::max_log_bytes + 1));
    close(fd);

    // Atomic because the main thread sets it while the writer thread polls it.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it open for
        // reading. When a reader is there the open succeeds, and the close gives that reader an
        // end of file, so it returns with the wrong result instead of blocking. Trying again each
        // millisecond catches a reader whenever it comes.
        while (!done) {
            const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                close(w);
            usleep(1000);
        }
    });
    // Goes with messages by index, so the two lists must keep the same order and length.
    const fs::path paths[] = {fifo, temp.dir / "to-fifo", temp.dir / "dir", temp.dir / "to-dir", "/dev/null", big};
    const char* const messages[] = {
        ": a FIFO, not a regular file",
        ": a FIFO, not a regular file",
        ": a directory, not a regular file",
        ": a directory, not a regular file",
        ": a character device, not a regular file",
        ": too large (67108865 bytes): an input log may have at most 67108864 bytes (64 MiB)",
    };
    // Only EXPECT checks belong between the start of the thread and its join. An ASSERT would
    // return early and destroy a thread that is still joinable, which ends the whole program.
    for (size_t i = 0; i < std::size(paths); ++i) {
        std::vector<entry> entries;
        std::string error;
        EXPECT_FALSE(glfw2::input_log::read(paths[i], entries, error)) << paths[i];
        // The whole message is compared here, and it starts with the path as given: a link is
        // named by its own path, not its target's.
        EXPECT_EQ(paths[i].string() + messages[i], error);
    }
    // Must come before the join, or the writer would loop on and the join would not return.
    done = true;
    writer.join();
    std::vector<entry> entries;
    std::string error;
    EXPECT_TRUE(glfw2::input_log::read(temp.dir / "to-log", entries, error)) << error;
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(5, entries[0].frame);
}

} // namespace
