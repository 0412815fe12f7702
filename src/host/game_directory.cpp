#include "game_directory.h"

#include <cstdio>
#include <cstdlib>
#include <libgen.h>
#include <unistd.h>
#ifdef _WIN32
#include <string>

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

#ifdef _WIN32
namespace {

// Windows: the folder is entered by its UTF-16 name, which any folder has; its ANSI code page
// name (what narrow calls take) has '?' for each character outside that page, and names no
// folder then. Prints as the narrow path does and returns what the change returned, or -2 when
// the path can't be had.
int switch_by_wide_name()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return -2;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return -2;
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return -2;
    path.resize(slash == 2 && path[1] == L':' ? slash + 1 : slash); // C:\ keeps its backslash
    std::string shown(static_cast<std::size_t>(
                          WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                      '\0');
    if (!shown.empty())
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, shown.data(), static_cast<int>(shown.size()), nullptr, nullptr);
    const char* directory = shown.c_str();
    if (SetCurrentDirectoryW(path.c_str())) {
        std::printf("changed directory to '%s'\n", directory);
        return 0;
    }
    std::printf("failed to change directory to '%s'\n", directory);
    return -1;
}

} // namespace
#endif

int switch_to_game_directory()
{
    std::puts("finding the game's directory");
#ifdef _WIN32
    const int wide_result = switch_by_wide_name();
    if (wide_result != -2)
        return wide_result;
#endif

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
