/*
 * Turns text logs of input events into entries and back, and appends them to a file as a run is
 * recorded. Reading goes through one incremental reader: read() feeds it pieces of a file and
 * parse() feeds it a whole string; it cuts the bytes into lines, checks header, limits and frame
 * order, and hands the values of each event line to a small parser of words. Writing goes the
 * other way: format() makes the line of one entry and the writer buffers it until a flush. Both
 * directions share the header word, the table of event names and the position of each value in a
 * line, so a change to one side needs the same change on the other. Errors travel as a false
 * return with a message when reading, and as a kept errno value when writing.
 */
#include "glfw/input_log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "common/no_sigpipe.h"

namespace glfw2::input_log {
namespace {

using input::event_type;

const char* const header_word = "minlua-input";
// The comment a recording on the fixed clock writes below the header, with its rate:
// "# recorded at MINLUA_FPS=60". Any other reader skips it as the comment it is.
const char* const fps_setting = "MINLUA_FPS=";

struct event_name {
    event_type type;
    const char* name;
};
// Used for both directions: name_of looks a type up to write it, parse_entry looks a name up to
// read it. Joystick lines are not here, because they carry a joystick_state instead of an
// input::event and are handled apart on both sides.
constexpr event_name event_names[] = {
    {event_type::key, "key"},         {event_type::character, "char"},      {event_type::mouse_button, "button"},
    {event_type::cursor, "cursor"},   {event_type::scroll, "scroll"},       {event_type::window_size, "size"},
    {event_type::close, "close"},     {event_type::refresh, "refresh"},     {event_type::focus, "focus"},
    {event_type::iconify, "iconify"},
};

// A type missing from the table is written as "?", which parse_entry then refuses as an unknown
// event.
const char* name_of(event_type type)
{
    for (const event_name& n : event_names)
        if (n.type == type)
            return n.name;
    return "?";
}

// A word of the log as a message shows it: its first 40 bytes at most, and every byte but
// printable ASCII (and the backslash) as \xHH, so that a log can neither flood the terminal
// nor send it escape sequences.
std::string shown(std::string_view word)
{
    constexpr size_t most = 40;
    std::string out;
    // The limit counts bytes of the word, not of the result: 40 escaped bytes become 160
    // characters, plus the three dots.
    for (size_t i = 0; i < word.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // An escape such as \x1b takes four characters and the terminator, so it fits.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return word.size() > most ? out + "..." : out;
}

std::string quoted(std::string_view word)
{
    return "'" + shown(word) + "'";
}

// Takes the word only if all of it is a decimal number within low and high, and leaves out
// untouched otherwise. "12x" fails because strtol stops at the x, and the end pointer then isn't
// at the terminator.
bool parse_long(const std::string& word, long low, long high, long& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno and never clears it, so a value left by an earlier
    // call would make a good number fail.
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Works as parse_long does, but also refuses "inf" and "nan", which strtod itself accepts.
bool parse_double(const std::string& word, double& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// The parts of text between separators (spaces and tabs for words), without empty ones when
// splitting words. No iostreams: their vtables would become dynamic symbols of the executable.
std::vector<std::string> split(const std::string& text, char separator)
{
    // Empty parts are kept: "1,,0" gives "1", "" and "0". The list parsers rely on this, since
    // parse_long and parse_double refuse the empty word and so the whole list.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A CR counts as a space, so lines ending in CR LF read as those ending in LF.
std::vector<std::string> words_of(std::string_view line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Trailing blanks end the loop with i equal to start, so no empty word is ever added.
        // Callers use this when they look at words[0][0].
        if (i > start)
            words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// Reads the values after the event name of one line; an error message when they don't fit.
class line_parser {
public:
    // Indexes count from the start of the line: word 0 is the frame, word 1 the event name, and
    // values begin at word 2. The checks return true or set error and return false, so they can be
    // chained with && and the first failure decides the message.
    explicit line_parser(std::vector<std::string> words) : words_(std::move(words)) {}

    std::string error;

    // The limits must themselves fit an int, because the value is narrowed after the check. A
    // missing word fails like a malformed one, with "found nothing" in the message.
    bool integer(size_t i, const char* what, long low, long high, int& out)
    {
        long v = 0;
        if (i >= words_.size() || !parse_long(words_[i], low, high, v))
            return fail(std::string("expected ") + what + " (a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ")" + got(i));
        out = static_cast<int>(v);
        return true;
    }

    bool number(size_t i, const char* what, double& out)
    {
        if (i >= words_.size() || !parse_double(words_[i], out))
            return fail(std::string("expected ") + what + " (a number)" + got(i));
        return true;
    }

    bool action(size_t i, int& out)
    {
        if (i < words_.size() && words_[i] == "press")
            out = press;
        else if (i < words_.size() && words_[i] == "release")
            out = release;
        else
            return fail("expected press or release" + got(i));
        return true;
    }

    bool word(size_t i, const char* expected)
    {
        if (i < words_.size() && words_[i] == expected)
            return true;
        return fail(std::string("expected '") + expected + "'" + got(i));
    }

    // Meant as the last check of a line, after the values, so that a bad value is reported before
    // a wrong number of words. In the too-many case the line has more than n words, so words_[n]
    // exists and is the first surplus one.
    bool count(size_t n)
    {
        if (words_.size() == n)
            return true;
        return fail(words_.size() < n ? "too few values" : "too many values (from " + quoted(words_[n]) + " on)");
    }

    bool fail(const std::string& message)
    {
        error = message;
        return false;
    }

    // No bounds check: the caller must know that word i exists, from size() or from an earlier
    // check that succeeded.
    const std::string& at(size_t i) const { return words_[i]; }
    size_t size() const { return words_.size(); }

private:
    std::string got(size_t i) const { return i < words_.size() ? ", not " + quoted(words_[i]) : ", found nothing"; }

    std::vector<std::string> words_;
};

// In "41 joystick 0 axes 0.5,-1 buttons 1,0" the number is word 2, the axis list word 4 and the
// button list word 6, seven words in all.
bool parse_joystick(line_parser& p, joystick_state& j)
{
    // joystick ID absent | joystick ID axes A,B,... buttons 0,1,...
    if (!p.integer(2, "a joystick number", 0, joystick_last, j.joystick))
        return false;
    if (p.size() > 3 && p.at(3) == "absent") {
        j.present = false;
        return p.count(4);
    }
    j.present = true;
    // count(7) has to come before the lists are read, because it guarantees that words 4 and 6
    // exist.
    if (!p.word(3, "axes") || !p.word(5, "buttons") || !p.count(7))
        return false;
    if (p.at(4) != "-") {
        for (const std::string& v : split(p.at(4), ',')) {
            double axis = 0;
            // The size is tested before the value is added, so 64 axes pass and the 65th fails the
            // line.
            if (!parse_double(v, axis) || j.axes.size() >= max_joystick_axes)
                return p.fail("bad axis list " + quoted(p.at(4)) + ": numbers separated by commas, at most " +
                              std::to_string(max_joystick_axes) + ", or - for none");
            j.axes.push_back(static_cast<float>(axis));
        }
    }
    if (p.at(6) != "-") {
        for (const std::string& v : split(p.at(6), ',')) {
            long b = 0;
            if (!parse_long(v, 0, 1, b) || j.buttons.size() >= max_joystick_buttons)
                return p.fail("bad button list " + quoted(p.at(6)) + ": 0 or 1 separated by commas, at most " +
                              std::to_string(max_joystick_buttons) + ", or - for none");
            j.buttons.push_back(static_cast<unsigned char>(b));
        }
    }
    return true;
}

// Fits a 32-bit int, as integer() requires of its limits.
constexpr long max_coordinate = 1000000000;

// Needs at least two words, which take_line checks before the call. Fills either e.joystick, with
// is_joystick set, or e.event; on failure e may be partly filled and must be dropped.
bool parse_entry(line_parser& p, entry& e)
{
    const std::string& name = p.at(1);
    input::event& ev = e.event;
    if (name == "joystick") {
        e.is_joystick = true;
        return parse_joystick(p, e.joystick);
    }
    const event_name* match = nullptr;
    for (const event_name& n : event_names)
        if (name == n.name)
            match = &n;
    if (!match)
        return p.fail("unknown event " + quoted(name));
    ev.type = match->type;
    switch (ev.type) {
    // The letters a, b and c hold code, action and scancode here and other things for other
    // events; format() reads them back in the same roles. Both the code and the scancode may be
    // -1.
    case event_type::key:
        return p.integer(2, "a key code", -1, key_last, ev.a) && p.action(3, ev.b) &&
               p.integer(4, "a scancode", -1, input::scancode_count - 1, ev.c) && p.count(5);
    case event_type::character:
        return p.integer(2, "a character code", 1, 0x10FFFF, ev.a) && p.count(3);
    case event_type::mouse_button:
        return p.integer(2, "a mouse button", 0, mouse_button_last, ev.a) && p.action(3, ev.b) && p.count(4);
    case event_type::cursor: return p.number(2, "x", ev.x) && p.number(3, "y", ev.y) && p.count(4);
    // The wheel steps go into y alone; x keeps its default and is not written by format() either.
    case event_type::scroll: return p.number(2, "wheel steps", ev.y) && p.count(3);
    case event_type::window_size:
        return p.integer(2, "a width", 0, max_coordinate, ev.a) && p.integer(3, "a height", 0, max_coordinate, ev.b) &&
               p.count(4);
    case event_type::close:
    case event_type::refresh: return p.count(2);
    case event_type::focus:
    case event_type::iconify: return p.integer(2, "0 or 1", 0, 1, ev.a) && p.count(3);
    }
    return p.fail("unknown event " + quoted(name));
}

// An empty list is written as "-": empty text would vanish when the line is split into words, and
// the words after it would move one place down.
std::string join_numbers(const std::vector<float>& values)
{
    if (values.empty())
        return "-";
    std::string out;
    char buffer[32];
    for (float v : values) {
        // Nine significant digits are enough for a float to read back as the same value.
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
        out += (out.empty() ? "" : ",") + std::string(buffer);
    }
    return out;
}

// Any nonzero button becomes 1, since the parser takes only 0 and 1.
std::string join_buttons(const std::vector<unsigned char>& values)
{
    if (values.empty())
        return "-";
    std::string out;
    for (unsigned char v : values)
        out += (out.empty() ? "" : ",") + std::to_string(v ? 1 : 0);
    return out;
}

std::string number_text(double v)
{
    char buffer[40];
    // Seventeen significant digits let a double read back unchanged; the longest result, such as
    // -1.7976931348623157e+308, has 24 characters.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Takes a log as it comes, in pieces of any size, one line at a time: memory holds one line
// and the entries, whatever the file holds.
class log_reader {
public:
    // Keeps references to the name, the list and the error, so these must outlive the reader. The
    // results are reset here, before any byte is read.
    log_reader(const std::string& name, std::vector<entry>& out, std::string& error, int* recorded_fps)
        : name_(name), out_(out), error_(error), recorded_fps_(recorded_fps)
    {
        out_.clear();
        if (recorded_fps_)
            *recorded_fps_ = 0;
    }

    // Call it for each piece in order, then finish() once. After a false return the reading is
    // over, and neither should be called again.
    bool feed(const char* data, size_t size)
    {
        // bytes_ grows only after this check has passed, so it never exceeds the limit and the
        // subtraction can't wrap around.
        if (size > static_cast<unsigned long long>(max_log_bytes) - bytes_)
            return fail(name_ + ": too large: " + too_large());
        bytes_ += size;
        while (size > 0) {
            const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
            const size_t length = end ? static_cast<size_t>(end - data) : size;
            // Checked before anything is copied, so pending_ never holds more than max_line_bytes
            // even when no line break ever comes. The line is reported as line_number_ + 1 because
            // take_line, which does the counting, hasn't seen it yet.
            if (pending_.size() + length > max_line_bytes)
                return fail_at(line_number_ + 1, "longer than " + std::to_string(max_line_bytes) +
                                                     " bytes, the most a line may have");
            // The piece ends inside a line. With the pieces "12 cur" and "sor 1 2\n", the first is
            // kept here and the second completes it below.
            if (!end) {
                pending_.append(data, length);
                return true;
            }
            bool taken = false;
            if (pending_.empty()) {
                // A line that lies wholly within the piece is read in place, without a copy.
                taken = take_line({data, length});
            } else {
                pending_.append(data, length);
                taken = take_line(pending_);
                // Only after take_line has returned, since it works on a view of this very buffer.
                pending_.clear();
            }
            if (!taken)
                return false;
            data += length + 1;
            size -= length + 1;
        }
        return true;
    }

    // The end of the log; its last line needs no line break.
    bool finish()
    {
        if (bytes_ == 0)
            return fail(name_ + ": empty; an input log starts with the line '" + header_word + " " +
                        std::to_string(format_version) + "'");
        // A log that ends in a line break leaves pending_ empty, so no extra line is counted.
        if (!pending_.empty() && !take_line(pending_))
            return false;
        // Reached without a header when the log holds nothing but blank lines and comments.
        if (!header_seen_)
            return fail(name_ + ": not an input log: no '" + header_word + "' line");
        return true;
    }

    static std::string too_large()
    {
        return "an input log may have at most " + std::to_string(max_log_bytes) + " bytes (" +
               std::to_string(max_log_bytes >> 20) + " MiB)";
    }

private:
    // Handles one line without its line break. The order matters: encoding faults first, since
    // they would otherwise show as a baffling header error, then comments and blank lines, which
    // may also stand above the header, then the header, then events.
    bool take_line(std::string_view line)
    {
        ++line_number_;
        if (line_number_ == 1 && line.starts_with("\xEF\xBB\xBF"))
            return fail_at(line_number_, "starts with a UTF-8 byte-order mark: save the file without it");
        if (line_number_ == 1 && (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")))
            return fail_at(line_number_, "starts with a UTF-16 byte-order mark: an input log is ASCII text");
        // The number parsers work on C strings and would stop at a zero byte, so "12\0x" would
        // pass as 12 if it got that far.
        if (const size_t zero = line.find('\0'); zero != std::string_view::npos)
            return fail_at(line_number_, "a zero byte (byte " + std::to_string(zero + 1) +
                                             " of the line): an input log is text");
        std::vector<std::string> words = words_of(line);
        if (!words.empty() && words[0][0] == '#')
            take_comment(words);
        if (words.empty() || words[0][0] == '#')
            return true;
        if (!header_seen_)
            return take_header(line, words);
        entry e;
        // The upper limit fits a long of 32 bits, as Windows has.
        if (!parse_long(words[0], 0, 2000000000, e.frame))
            return fail_at(line_number_, "expected a frame number first, not " + quoted(words[0]));
        // Equal frames are allowed: several events may arrive in one frame, and they keep the
        // order of their lines.
        if (e.frame < last_frame_)
            return fail_at(line_number_, "frame " + std::to_string(e.frame) + " comes after frame " +
                                             std::to_string(last_frame_) + ": events must be in frame order");
        if (words.size() < 2)
            return fail_at(line_number_, "expected an event after the frame number");
        // The words move into the parser here, so from now on they are reached only through p.
        line_parser p(std::move(words));
        if (!parse_entry(p, e))
            return fail_at(line_number_, shown(p.at(1)) + ": " + p.error);
        if (out_.size() >= max_events)
            return fail_at(line_number_, "more than " + std::to_string(max_events) + " events, the most a replay takes");
        last_frame_ = e.frame;
        out_.push_back(std::move(e));
        return true;
    }

    // The recording's rate, from the first "# recorded at MINLUA_FPS=N" line.
    void take_comment(const std::vector<std::string>& words)
    {
        long fps = 0;
        // A rate already found is nonzero and stops later comments from replacing it. The line
        // must be exactly four words, the last one being the setting joined to a number from 1 to
        // 1000000.
        if (recorded_fps_ && *recorded_fps_ == 0 && words.size() == 4 && words[0] == "#" &&
            words[1] == "recorded" && words[2] == "at" && words[3].starts_with(fps_setting) &&
            parse_long(words[3].substr(std::strlen(fps_setting)), 1, 1000000, fps))
            *recorded_fps_ = static_cast<int>(fps);
    }

    bool take_header(std::string_view line, const std::vector<std::string>& words)
    {
        long version = 0;
        if (words.size() != 2 || words[0] != header_word || !parse_long(words[1], 1, 1000000, version)) {
            // Lines that end in CR alone run together into one.
            const size_t cr = line.find('\r');
            // A CR LF ending has nothing but blanks after its first CR. With "minlua-input 1\r0
            // size 800 600" there are words after it, which shows that several lines have run
            // together.
            if (cr != std::string_view::npos && !words_of(line.substr(cr)).empty())
                return fail_at(line_number_, "not an input log: its lines end in a carriage return alone; they must "
                                             "end in LF or CR LF");
            return fail_at(line_number_, std::string("not an input log: the first line must be '") + header_word +
                                             " " + std::to_string(format_version) + "'");
        }
        if (version > format_version)
            return fail_at(line_number_, "written in format " + std::to_string(version) +
                                             " by a newer version; this one reads format " +
                                             std::to_string(format_version));
        header_seen_ = true;
        return true;
    }

    // Puts the place in front, as in "run.log:3: message".
    bool fail_at(long line, const std::string& message)
    {
        return fail(name_ + ":" + std::to_string(line) + ": " + message);
    }

    // Returns false so that a caller can report and leave in one return statement.
    bool fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    // References, not copies; parse() and read() keep the reader as a local that ends before their
    // arguments do.
    const std::string& name_;
    std::vector<entry>& out_;
    std::string& error_;
    std::string pending_; // the start of a line whose end has not come yet
    unsigned long long bytes_ = 0;
    long line_number_ = 0, last_frame_ = 0;
    bool header_seen_ = false;
    int* recorded_fps_;
};

const char* kind_of_file(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
#ifdef S_ISSOCK
    if (S_ISSOCK(mode))
        return "a socket";
#endif
    return "not a file";
}

} // namespace

bool parse(const std::string& text, const std::string& name, std::vector<entry>& out, std::string& error,
           int* recorded_fps)
{
    log_reader reader(name, out, error, recorded_fps);
    // finish() runs only if the feed succeeded, so it can't overwrite the first error. After a
    // failure out may still hold the entries read before the fault.
    return reader.feed(text.data(), text.size()) && reader.finish();
}

bool read(const std::string& path, std::vector<entry>& out, std::string& error, int* recorded_fps)
{
    // The reader clears it too, but it is made only once the file is open and checked; this covers
    // the earlier returns.
    out.clear();
    // Uses errno, so it must be called right after the call that failed. The message is built
    // before the descriptor is closed on return, which could change errno.
    auto cant_read = [&] {
        error = path + ": can't be read (" + std::strerror(errno) + ")";
        return false;
    };
    auto not_regular = [&](mode_t mode) {
        error = path + ": " + kind_of_file(mode) + ", not a regular file";
        return false;
    };
    // Only a regular file is opened: a device such as /dev/zero never ends, and opening a FIFO
    // waits for a writer. The open itself doesn't wait either, and what it opened is checked
    // again, in case the file was replaced in between.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return cant_read();
    if (!S_ISREG(info.st_mode))
        return not_regular(info.st_mode);
#ifdef _WIN32
    // Binary mode, because text mode on Windows would translate line endings and take a Ctrl-Z as
    // the end of the file.
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
    if (fd < 0)
        return cant_read();
    // Closes the descriptor on every return below.
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } close_at_end{fd};
    if (::fstat(fd, &info) != 0)
        return cant_read();
    if (!S_ISREG(info.st_mode))
        return not_regular(info.st_mode);
    // Refuses early and can name the real size. The reader counts the bytes again, which covers a
    // file that grows while it is read.
    if (info.st_size > max_log_bytes) {
        error = path + ": too large (" + std::to_string(info.st_size) + " bytes): " + log_reader::too_large();
        return false;
    }
#ifndef _WIN32
    // Not waiting was wanted for the open alone; the reads below expect to block until they have
    // data, not to fail with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
        return cant_read();
#endif
    log_reader reader(path, out, error, recorded_fps);
    char buffer[65536];
    for (;;) {
        // The :: is needed: without it the name would mean this function's own namespace member,
        // not the system call.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cant_read();
        if (n == 0)
            return reader.finish();
        if (!reader.feed(buffer, static_cast<size_t>(n)))
            return false;
    }
}

// The counterpart of parse_entry: a key event of frame 30 with a = 65, b = press and c = 38 gives
// "30 key 65 press 38".
std::string format(const entry& e)
{
    std::string line = std::to_string(e.frame) + " ";
    if (e.is_joystick) {
        line += "joystick " + std::to_string(e.joystick.joystick);
        if (!e.joystick.present)
            return line + " absent";
        return line + " axes " + join_numbers(e.joystick.axes) + " buttons " + join_buttons(e.joystick.buttons);
    }
    const input::event& ev = e.event;
    line += name_of(ev.type);
    // Whatever isn't release is written as press, the only other word the parser knows.
    auto action = [](int a) { return a == release ? " release" : " press"; };
    switch (ev.type) {
    case event_type::key: return line + " " + std::to_string(ev.a) + action(ev.b) + " " + std::to_string(ev.c);
    case event_type::character: return line + " " + std::to_string(ev.a);
    case event_type::mouse_button: return line + " " + std::to_string(ev.a) + action(ev.b);
    case event_type::cursor: return line + " " + number_text(ev.x) + " " + number_text(ev.y);
    case event_type::scroll: return line + " " + number_text(ev.y);
    case event_type::window_size: return line + " " + std::to_string(ev.a) + " " + std::to_string(ev.b);
    case event_type::focus:
    case event_type::iconify: return line + " " + std::to_string(ev.a);
    case event_type::close:
    case event_type::refresh: return line;
    }
    return line;
}

// Each step that may write to the file holds a no_sigpipe: a record file that is a pipe whose
// reader has gone is a failed write, reported, not the end of the game.
bool writer::open(const std::string& path, int fps)
{
    const common::no_sigpipe quiet;
    // Closes the earlier file before error_ is cleared, so that a failure in its last flush isn't
    // taken for one of the new file.
    close();
    error_ = 0;
    file_ = std::fopen(path.c_str(), "wb"); // the same bytes on every platform
    created_ = file_ != nullptr;
    if (!file_) {
        error_ = errno;
        return false;
    }
    // These lines usually land in the stdio buffer only, so success here doesn't yet mean that
    // they were written.
    if (std::fprintf(file_, "%s %d\n", header_word, format_version) < 0 ||
        (fps > 0 && std::fprintf(file_, "# recorded at %s%d\n", fps_setting, fps) < 0)) {
        fail(errno);
        return false;
    }
    dirty_ = true;
    // Forces the header out now, so that a full disk shows at the open. A failed flush closes the
    // file, which is why the result is read from file_.
    flush();
    return file_ != nullptr;
}

// Does nothing when no file is open, so callers may go on recording events after a failure. The
// line stays in the buffer until a flush, a close or a full buffer.
void writer::write(const entry& e)
{
    if (!file_)
        return;
    const common::no_sigpipe quiet;
    const std::string line = format(e);
    if (std::fputs(line.c_str(), file_) == EOF || std::fputc('\n', file_) == EOF) {
        fail(errno);
        return;
    }
    dirty_ = true;
}

void writer::flush()
{
    // Without new lines since the last flush there is nothing to do, so calling this often costs
    // little.
    if (file_ && dirty_) {
        const common::no_sigpipe quiet;
        dirty_ = false;
        if (std::fflush(file_) != 0)
            fail(errno);
    }
}

// Needs an open file. The callers pass errno as an argument, which saves it before fclose can
// change it. The first error is kept, and EIO stands in when errno gives no reason, so error() is
// nonzero after any failure.
void writer::fail(int error)
{
    if (error_ == 0)
        error_ = error ? error : EIO;
    std::fclose(file_);
    file_ = nullptr;
    dirty_ = false;
}

void writer::close()
{
    if (!file_)
        return;
    const common::no_sigpipe quiet;
    flush();
    // The flush may have failed and closed the file already, hence the second test of file_;
    // closing it twice would be undefined.
    if (file_ && std::fclose(file_) != 0 && error_ == 0)
        error_ = errno ? errno : EIO;
    // fclose ends the stream even when it reports an error, so the pointer must not be used again.
    file_ = nullptr;
    dirty_ = false;
}

// Lines still in the buffer are written here, but an error at this point can no longer be asked
// for; call close() first to learn of it.
writer::~writer()
{
    close();
}

} // namespace glfw2::input_log
