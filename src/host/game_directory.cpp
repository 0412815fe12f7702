#include "game_directory.h"

#include <cstdio>
#include <cstdlib>
#include <libgen.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

int get_exe_path(char* buffer, int size)
{
    if (size <= 0)
        return 0;
#ifdef _WIN32
    // The narrow (ANSI code page) path. A path cut short fills the buffer whole, and is
    // reported as such so that the caller retries with a larger one.
    const DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    if (length == 0)
        return 0;
    return static_cast<int>(length);
#else
    // readlink does not terminate the string, and says nothing when it cuts the path short:
    // a full buffer is reported as such so that the caller retries with a larger one.
    ssize_t length = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
    if (length <= 0)
        return 0;
    if (length < size)
        buffer[length] = '\0';
    return static_cast<int>(length);
#endif
}

int switch_to_game_directory()
{
    std::puts("finding the game's directory");

    char* path = nullptr;
    for (int size = 256;; size *= 2) {
        path = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        int length = path ? get_exe_path(path, size) : 0;
        if (length <= 0) {
            std::free(path);
            std::puts("failed locating the executable");
            return 0;
        }
        if (length < size)
            break;
        std::free(path);
        if (size > (1 << 29)) { // no path is this long; don't let the doubling overflow
            std::puts("failed locating the executable");
            return 0;
        }
    }

    const char* directory = dirname(path);
    int result = chdir(directory);
    if (result == 0)
        std::printf("changed directory to '%s'\n", directory);
    else
        std::printf("failed to change directory to '%s'\n", directory);
    std::free(path);
    return result;
}
