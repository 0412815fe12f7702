#pragma once
// A file that the host writes at given offsets (the audio file, whose header is rewritten as it
// grows): the same calls on POSIX systems and on Windows, where files must be opened as binary.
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

// A descriptor open for writing, the file emptied or made; -1 with errno set otherwise.
inline int create_for_writing(const char* path)
{
#ifdef _WIN32
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
}

// Writes one piece at an offset: the count written (possibly short), or -1 with errno set.
inline long long write_at(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
#ifdef _WIN32
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), data,
                   size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size), &written, &where)) {
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return written;
#else
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
#endif
}

} // namespace common
