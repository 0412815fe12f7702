// Windowed Windows executables (the GUI subsystem): a player who started the game from
// Explorer has no console to read standard error in, so the message goes to a message box too,
// titled with the executable's name (a game's author may rename it after the game).
#include "error_dialog.h"

#include <cstring>

#include <windows.h>

void show_error_dialog(const char* message)
{
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    const char* title = "Error";
    if (length > 0 && length < sizeof path) {
        char* name = path;
        for (char* p = path; *p; ++p)
            if (*p == '\\' || *p == '/')
                name = p + 1;
        if (char* dot = std::strrchr(name, '.'))
            *dot = '\0';
        if (*name)
            title = name;
    }
    MessageBoxA(nullptr, message, title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}
