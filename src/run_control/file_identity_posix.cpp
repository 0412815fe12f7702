// The POSIX file identity: device and inode, following symbolic links.
#include "file_identity.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace run_control {

// Symbolic links are followed here rather than by stat, so that a link to a file not there yet
// names the file that writing through it would create. Unknown: a path that can't be resolved
// (a missing or unreadable directory), which no write can reach either.
identity identify(std::string path, file_identity& out)
{
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t length = readlink(path.c_str(), target, sizeof target);
                if (length <= 0 || static_cast<size_t>(length) == sizeof target)
                    return identity::unknown;
                const std::string to(target, static_cast<size_t>(length));
                // A relative target is resolved from the link's own directory.
                path = to[0] == '/' ? to : path.substr(0, path.rfind('/') + 1) + to;
                continue;
            }
            if (S_ISCHR(st.st_mode))
                return identity::device;
            out = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
            return identity::known;
        }
        if (errno != ENOENT)
            return identity::unknown;
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (slash == std::string::npos || name.empty() || name == "." || name == "..")
            return identity::unknown;
        const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
        struct stat dir {};
        if (stat(directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            return identity::unknown;
        out = {static_cast<std::uint64_t>(dir.st_dev), static_cast<std::uint64_t>(dir.st_ino), name};
        return identity::known;
    }
    return identity::unknown;
}

bool is_absolute_path(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string path_from(const std::string& base, const std::string& relative)
{
    return base + "/" + relative;
}

} // namespace run_control
