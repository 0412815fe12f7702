#include "glfw/input_log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace glfw2::input_log {
namespace {

using input::event_type;

const char* const header_word = "minlua-input";

struct event_name {
    event_type type;
    const char* name;
};
constexpr event_name event_names[] = {
    {event_type::key, "key"},         {event_type::character, "char"},      {event_type::mouse_button, "button"},
    {event_type::cursor, "cursor"},   {event_type::scroll, "scroll"},       {event_type::window_size, "size"},
    {event_type::close, "close"},     {event_type::refresh, "refresh"},     {event_type::focus, "focus"},
    {event_type::iconify, "iconify"},
};

const char* name_of(event_type type)
{
    for (const event_name& n : event_names)
        if (n.type == type)
            return n.name;
    return "?";
}

bool parse_long(const std::string& word, long low, long high, long& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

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

std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads the values after the event name of one line; an error message when they don't fit.
class line_parser {
public:
    explicit line_parser(std::vector<std::string> words) : words_(std::move(words)) {}

    std::string error;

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

    bool count(size_t n)
    {
        if (words_.size() == n)
            return true;
        return fail(words_.size() < n ? "too few values" : "too many values (from '" + words_[n] + "' on)");
    }

    bool fail(const std::string& message)
    {
        error = message;
        return false;
    }

    const std::string& at(size_t i) const { return words_[i]; }
    size_t size() const { return words_.size(); }

private:
    std::string got(size_t i) const { return i < words_.size() ? ", not '" + words_[i] + "'" : ", found nothing"; }

    std::vector<std::string> words_;
};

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
    if (!p.word(3, "axes") || !p.word(5, "buttons") || !p.count(7))
        return false;
    if (p.at(4) != "-") {
        for (const std::string& v : split(p.at(4), ',')) {
            double axis = 0;
            if (!parse_double(v, axis) || j.axes.size() >= max_joystick_axes)
                return p.fail("bad axis list '" + p.at(4) + "': numbers separated by commas, at most " +
                              std::to_string(max_joystick_axes) + ", or - for none");
            j.axes.push_back(static_cast<float>(axis));
        }
    }
    if (p.at(6) != "-") {
        for (const std::string& v : split(p.at(6), ',')) {
            long b = 0;
            if (!parse_long(v, 0, 1, b) || j.buttons.size() >= max_joystick_buttons)
                return p.fail("bad button list '" + p.at(6) + "': 0 or 1 separated by commas, at most " +
                              std::to_string(max_joystick_buttons) + ", or - for none");
            j.buttons.push_back(static_cast<unsigned char>(b));
        }
    }
    return true;
}

constexpr long max_coordinate = 1000000000;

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
        return p.fail("unknown event '" + name + "'");
    ev.type = match->type;
    switch (ev.type) {
    case event_type::key:
        return p.integer(2, "a key code", -1, key_last, ev.a) && p.action(3, ev.b) &&
               p.integer(4, "a scancode", -1, input::scancode_count - 1, ev.c) && p.count(5);
    case event_type::character:
        return p.integer(2, "a character code", 1, 0x10FFFF, ev.a) && p.count(3);
    case event_type::mouse_button:
        return p.integer(2, "a mouse button", 0, mouse_button_last, ev.a) && p.action(3, ev.b) && p.count(4);
    case event_type::cursor: return p.number(2, "x", ev.x) && p.number(3, "y", ev.y) && p.count(4);
    case event_type::scroll: return p.number(2, "wheel steps", ev.y) && p.count(3);
    case event_type::window_size:
        return p.integer(2, "a width", 0, max_coordinate, ev.a) && p.integer(3, "a height", 0, max_coordinate, ev.b) &&
               p.count(4);
    case event_type::close:
    case event_type::refresh: return p.count(2);
    case event_type::focus:
    case event_type::iconify: return p.integer(2, "0 or 1", 0, 1, ev.a) && p.count(3);
    }
    return p.fail("unknown event '" + name + "'");
}

std::string join_numbers(const std::vector<float>& values)
{
    if (values.empty())
        return "-";
    std::string out;
    char buffer[32];
    for (float v : values) {
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
        out += (out.empty() ? "" : ",") + std::string(buffer);
    }
    return out;
}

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
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

} // namespace

bool parse(const std::string& text, const std::string& name, std::vector<entry>& out, std::string& error)
{
    out.clear();
    if (text.empty() || text.back() != '\n') {
        error = name + ": " + (text.empty() ? "empty" : "truncated (the last line has no end)") +
                "; an input log starts with the line '" + header_word + " " + std::to_string(format_version) + "'";
        return false;
    }
    long line_number = 0, last_frame = 0;
    bool header_seen = false;
    std::vector<std::string> lines = split(text, '\n');
    lines.pop_back(); // what follows the last newline: nothing
    for (const std::string& line : lines) {
        ++line_number;
        const std::string where = name + ":" + std::to_string(line_number) + ": ";
        const std::vector<std::string> words = words_of(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        if (!header_seen) {
            long version = 0;
            if (words.size() != 2 || words[0] != header_word || !parse_long(words[1], 1, 1000000, version)) {
                error = where + "not an input log: the first line must be '" + header_word + " " +
                        std::to_string(format_version) + "'";
                return false;
            }
            if (version > format_version) {
                error = where + "written in format " + std::to_string(version) + " by a newer version; this one reads format " +
                        std::to_string(format_version);
                return false;
            }
            header_seen = true;
            continue;
        }
        entry e;
        if (!parse_long(words[0], 0, 2000000000, e.frame)) {
            error = where + "expected a frame number first, not '" + words[0] + "'";
            return false;
        }
        if (e.frame < last_frame) {
            error = where + "frame " + std::to_string(e.frame) + " comes after frame " + std::to_string(last_frame) +
                    ": events must be in frame order";
            return false;
        }
        if (words.size() < 2) {
            error = where + "expected an event after the frame number";
            return false;
        }
        line_parser p(words);
        if (!parse_entry(p, e)) {
            error = where + words[1] + ": " + p.error;
            return false;
        }
        last_frame = e.frame;
        out.push_back(std::move(e));
    }
    if (!header_seen) {
        error = name + ": not an input log: no '" + header_word + "' line";
        return false;
    }
    return true;
}

bool read(const std::string& path, std::vector<entry>& out, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": can't be read (" + std::strerror(errno) + ")";
        return false;
    }
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        error = path + ": can't be read";
        return false;
    }
    return parse(text, path, out, error);
}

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

bool writer::open(const std::string& path)
{
    close();
    error_ = 0;
    file_ = std::fopen(path.c_str(), "w");
    created_ = file_ != nullptr;
    if (!file_) {
        error_ = errno;
        return false;
    }
    if (std::fprintf(file_, "%s %d\n", header_word, format_version) < 0) {
        fail(errno);
        return false;
    }
    dirty_ = true;
    flush();
    return file_ != nullptr;
}

void writer::write(const entry& e)
{
    if (!file_)
        return;
    const std::string line = format(e);
    if (std::fputs(line.c_str(), file_) == EOF || std::fputc('\n', file_) == EOF) {
        fail(errno);
        return;
    }
    dirty_ = true;
}

void writer::flush()
{
    if (file_ && dirty_) {
        dirty_ = false;
        if (std::fflush(file_) != 0)
            fail(errno);
    }
}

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
    flush();
    if (file_ && std::fclose(file_) != 0 && error_ == 0)
        error_ = errno ? errno : EIO;
    file_ = nullptr;
    dirty_ = false;
}

writer::~writer()
{
    close();
}

} // namespace glfw2::input_log
