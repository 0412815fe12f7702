#include "run_control/run_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <tuple>

#include <unistd.h>

#include "file_identity.h"

namespace run_control {
namespace {

// Far beyond any test run, and small enough that frame arithmetic never overflows.
constexpr long max_frames = 1000000000;
constexpr long max_fps = 1000;

// A whole number in 1..limit, written as plain decimal digits.
bool parse_count(const std::string& text, long limit, long& out)
{
    if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || value < 1 || value > limit)
        return false;
    out = value;
    return true;
}

// A path through the host's own working directory in /proc (/proc/self/cwd/x, also spelled
// //proc/./self/cwd/x or with the host's pid) names the starting directory only until the host
// enters the game's folder, after the run files were checked and before most are written: it
// is taken as the relative path it stands for. Sets rest to what follows the cwd component.
bool through_own_cwd(const std::string& value, std::string& rest)
{
    const std::string own_pid = std::to_string(getpid());
    size_t at = 0, matched = 0;
    while (matched < 3) {
        while (at < value.size() && value[at] == '/')
            ++at;
        const size_t end = std::min(value.find('/', at), value.size());
        const std::string component = value.substr(at, end - at);
        if (component.empty())
            return false;
        at = end;
        if (component == ".")
            continue;
        const bool fits = matched == 0   ? component == "proc"
                          : matched == 1 ? component == "self" || component == "thread-self" || component == own_pid
                                         : component == "cwd";
        if (!fits)
            return false;
        ++matched;
    }
    while (at < value.size() && value[at] == '/')
        ++at;
    rest = value.substr(at);
    return true;
}

// The path made absolute against base_dir. An empty base_dir is a starting directory that
// could not be resolved: a relative path is then refused, as taking it from wherever the host
// goes next (the game's folder) could overwrite the game's own files.
bool absolute(const char* name, const std::string& value, const std::string& base_dir, std::string& out,
              std::string& error)
{
    std::string relative = value;
    if (!value.empty() && value[0] == '/' && through_own_cwd(value, relative) && relative.empty())
        relative = ".";
    if (relative.empty() || is_absolute_path(relative)) {
        out = value;
        return true;
    }
    if (base_dir.empty()) {
        error = std::string(name) + "='" + value +
                "' is a relative path, but the directory minlua was started in can't be resolved "
                "(was it removed?): give an absolute path";
        return false;
    }
    out = path_from(base_dir, relative);
    return true;
}

struct reader {
    const char* (*lookup)(const char*);
    std::string& error;

    // The variable's value; empty when unset or set to nothing.
    std::string text(const char* name) const
    {
        const char* value = lookup(name);
        return value ? std::string(value) : std::string();
    }

    bool count(const char* name, long limit, int& out) const
    {
        const std::string value = text(name);
        if (value.empty())
            return true;
        long n = 0;
        if (!parse_count(value, limit, n)) {
            error = std::string(name) + "='" + value + "': expected a whole number from 1 to " +
                    std::to_string(limit);
            return false;
        }
        out = static_cast<int>(n);
        return true;
    }

    // A switch: unset, empty or 0 for off, 1 for on.
    bool flag(const char* name, bool& out) const
    {
        const std::string value = text(name);
        if (value.empty() || value == "0" || value == "1") {
            out = value == "1";
            return true;
        }
        error = std::string(name) + "='" + value + "': expected 1 (on) or 0 (off)";
        return false;
    }

    bool frame_list(const char* name, std::vector<int>& out) const
    {
        const std::string value = text(name);
        size_t start = 0;
        while (start <= value.size() && !value.empty()) {
            const size_t comma = std::min(value.find(',', start), value.size());
            long n = 0;
            if (!parse_count(value.substr(start, comma - start), max_frames, n)) {
                error = std::string(name) + "='" + value +
                        "': expected frame numbers from 1 separated by commas, like 10,60";
                return false;
            }
            out.push_back(static_cast<int>(n));
            start = comma + 1;
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
};

settings& the_settings()
{
    static settings s;
    return s;
}

} // namespace

bool parse(const char* (*lookup)(const char*), const std::string& base_dir, settings& out, std::string& error)
{
    const reader r{lookup, error};
    settings s;
    if (!r.count("MINLUA_FRAMES", max_frames, s.frames) || !r.count("MINLUA_FPS", max_fps, s.fps) ||
        !r.frame_list("MINLUA_SCREENSHOT_FRAMES", s.screenshot_frames) ||
        !r.flag("MINLUA_HANDLER_ERRORS", s.handler_errors))
        return false;
    if (!absolute("MINLUA_SCREENSHOT", r.text("MINLUA_SCREENSHOT"), base_dir, s.screenshot, error) ||
        !absolute("MINLUA_RECORD", r.text("MINLUA_RECORD"), base_dir, s.record, error) ||
        !absolute("MINLUA_REPLAY", r.text("MINLUA_REPLAY"), base_dir, s.replay, error) ||
        !absolute("MINLUA_AUDIO_OUT", r.text("MINLUA_AUDIO_OUT"), base_dir, s.audio_out, error))
        return false;
    if (!s.screenshot_frames.empty() && s.screenshot.empty()) {
        error = "MINLUA_SCREENSHOT_FRAMES needs MINLUA_SCREENSHOT, the file name the frames' names are made from";
        return false;
    }
    if (!s.record.empty() && !s.replay.empty()) {
        error = "MINLUA_RECORD and MINLUA_REPLAY can't both be set: a replay ignores real input";
        return false;
    }
    out = s;
    return true;
}

bool files_are_distinct(const settings& s, std::string& error)
{
    struct file {
        std::string variable;
        std::string path;
    };
    std::vector<file> files;
    if (!s.replay.empty())
        files.push_back({"MINLUA_REPLAY", s.replay});
    if (!s.record.empty())
        files.push_back({"MINLUA_RECORD", s.record});
    if (!s.screenshot.empty())
        files.push_back({"MINLUA_SCREENSHOT", s.screenshot});
    for (int frame : s.screenshot_frames)
        files.push_back({"MINLUA_SCREENSHOT_FRAMES frame " + std::to_string(frame),
                         screenshot_path_for_frame(s.screenshot, frame)});
    if (!s.audio_out.empty())
        files.push_back({"MINLUA_AUDIO_OUT", s.audio_out});
    std::map<file_identity, size_t> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        file_identity id;
        if (identify(files[i].path, id) != identity::known)
            continue;
        const auto [at, fresh] = seen.emplace(id, i);
        if (fresh)
            continue;
        const file& first = files[at->second];
        error = first.variable + " ('" + first.path + "') and " + files[i].variable + " ('" + files[i].path +
                "') are the same file: writing one would destroy the other";
        return false;
    }
    return true;
}

std::string screenshot_path_for_frame(const std::string& screenshot, int frame)
{
    const size_t slash = screenshot.rfind('/');
    const size_t dot = screenshot.rfind('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const size_t cut = has_extension ? dot : screenshot.size();
    return screenshot.substr(0, cut) + "-" + std::to_string(frame) + screenshot.substr(cut);
}

const settings& current()
{
    return the_settings();
}

void set_current(const settings& s)
{
    the_settings() = s;
}

} // namespace run_control
