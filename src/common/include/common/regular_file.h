#pragma once
// Opening a data file (an image, a sound) that is read by its structure, in place.
//
// Only a regular file is read: a device never ends (/dev/zero gives bytes for ever), and a
// FIFO's open waits for a writer. The file is opened without waiting (O_NONBLOCK, which does
// nothing to a regular file's reads) and then looked at, so that no name can hold the game up.
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace common {

// A descriptor open for reading, or -1: the file can't be opened (missing, no permission), or
// it is not a regular file (*not_regular is set then, and nothing was read).
inline int open_regular_file(const char* path, bool* not_regular)
{
    *not_regular = false;
#ifdef _WIN32
    // Windows has no FIFOs to wait on; a folder can't be opened at all, and is told apart here.
    const int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        struct stat info;
        *not_regular = ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
        return -1;
    }
#else
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
#endif
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *not_regular = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to n bytes at offset, going on after interruptions and short reads; fewer only
// where the file ends or a read fails.
inline std::size_t read_at(int fd, std::uint64_t offset, unsigned char* to, std::size_t n)
{
    std::size_t got = 0;
#ifdef _WIN32
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    while (got < n) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = n - got;
        DWORD read = 0;
        if (!ReadFile(file, to + got, left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), &read, &where) ||
            read == 0)
            break;
        got += read;
    }
#else
    while (got < n) {
        const ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
#endif
    return got;
}

} // namespace common
