#pragma once
// What a path names on disk, so that two spellings of one file compare equal: the file's own
// identity (device and inode, or volume and file index) when it is there; for one not there
// yet, that of the directory it would be made in, and its name there.
#include <cstdint>
#include <string>
#include <tuple>

namespace run_control {

struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::string name;

    bool operator<(const file_identity& o) const
    {
        return std::tie(device, file, name) < std::tie(o.device, o.file, o.name);
    }
};

enum class identity { known, device, unknown };

// Unknown: a path that can't be resolved (a missing or unreadable directory), which no write
// can reach either. Device: a character device (a terminal, the null device).
identity identify(std::string path, file_identity& out);

// Whether a path names the same file from any working directory.
bool is_absolute_path(const std::string& path);

// A path that is not absolute, taken from the absolute directory base.
std::string path_from(const std::string& base, const std::string& relative);

} // namespace run_control
