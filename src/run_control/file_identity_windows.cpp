// The Windows file identity: the volume's serial number and the file's index on it, which
// Windows keeps for files and folders alike (stat's inode is always 0 there). Names are compared
// without regard to ASCII case, as the file systems do.
#include "file_identity.h"

#include <algorithm>

#include <windows.h>

namespace run_control {
namespace {

enum class lookup { found, missing, unknown, device };

lookup open_identity(const std::string& path, file_identity& out)
{
    // No access asked for: the file's attributes alone; backup semantics open folders too.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? lookup::missing : lookup::unknown;
    }
    lookup result = lookup::unknown;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) == FILE_TYPE_CHAR)
        result = lookup::device;
    else if (GetFileInformationByHandle(file, &info)) {
        out = {info.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, {}};
        result = lookup::found;
    }
    CloseHandle(file);
    return result;
}

} // namespace

identity identify(std::string path, file_identity& out)
{
    switch (open_identity(path, out)) {
    case lookup::found: return identity::known;
    case lookup::device: return identity::device;
    case lookup::unknown: return identity::unknown;
    case lookup::missing: break;
    }
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos || name.empty() || name == "." || name == "..")
        return identity::unknown;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // "C:\x" is in "C:\", not in "C:" (the drive's current folder).
    const std::string directory = path.substr(0, slash == 0 || (slash == 2 && path[1] == ':') ? slash + 1 : slash);
    file_identity folder;
    if (open_identity(directory, folder) != lookup::found)
        return identity::unknown;
    out = {folder.device, folder.file, name};
    return identity::known;
}

bool is_absolute_path(const std::string& path)
{
    // "C:\x" or "C:/x", and "\\server\share\x"; "\x" and "C:x" depend on the current drive or
    // its current folder, so they are relative.
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2]))
        return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

std::string path_from(const std::string& base, const std::string& relative)
{
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    const bool base_has_drive = base.size() >= 2 && base[1] == ':';
    // "\x" is on the base's drive, from its root; "D:x" is in drive D's current folder, which
    // only that drive's own current folder can tell, so it is left as it is.
    if (!relative.empty() && separator(relative[0]))
        return base_has_drive ? base.substr(0, 2) + relative : relative;
    if (relative.size() >= 2 && relative[1] == ':')
        return relative;
    return base + "\\" + relative;
}

} // namespace run_control
