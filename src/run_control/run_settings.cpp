#include "run_control/run_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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

std::string absolute(const std::string& path, const std::string& base_dir)
{
    if (path.empty() || path[0] == '/' || base_dir.empty())
        return path;
    return base_dir + "/" + path;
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
        !r.frame_list("MINLUA_SCREENSHOT_FRAMES", s.screenshot_frames))
        return false;
    s.screenshot = absolute(r.text("MINLUA_SCREENSHOT"), base_dir);
    s.record = absolute(r.text("MINLUA_RECORD"), base_dir);
    s.replay = absolute(r.text("MINLUA_REPLAY"), base_dir);
    s.audio_out = absolute(r.text("MINLUA_AUDIO_OUT"), base_dir);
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
