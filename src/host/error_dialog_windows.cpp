// Windowed Windows executables (the GUI subsystem): a player who started the game from
// Explorer has no console to read standard error in, so the message goes to a message box too,
// titled with the executable's name (a game's author may rename it after the game).
#include "error_dialog.h"

#include <cstring>
#include <cwchar>
#include <string>

#include <windows.h>

namespace {

// What the box holds at most: a box taller than the screen shows neither the message's first
// lines nor its button, and one of tens of thousands of characters is drawn as garbage. Lines
// are counted as the box may wrap them (a long line counts once for each 60 characters). The
// whole message is on standard error.
constexpr std::size_t max_lines = 30;
constexpr std::size_t wrap_width = 60;
constexpr std::size_t max_characters = 1500;

// The message as the box shows it. Lua scripts and the messages they raise are UTF-8; a text
// that isn't valid UTF-8 (a path from the system, in the ANSI code page) is read in that page.
std::wstring box_text(const char* message)
{
    // Only the part that can be shown is converted (ending on a character's first byte).
    std::size_t bytes = std::strlen(message);
    if (bytes > 4 * (max_characters + 1)) {
        bytes = 4 * (max_characters + 1);
        while (bytes > 0 && (static_cast<unsigned char>(message[bytes]) & 0xC0) == 0x80)
            --bytes;
    }
    const int length = static_cast<int>(bytes);
    UINT page = CP_UTF8;
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, message, length, nullptr, 0);
    if (wide <= 0 && length > 0) {
        page = CP_ACP;
        wide = MultiByteToWideChar(CP_ACP, 0, message, length, nullptr, 0);
    }
    std::wstring text(wide > 0 ? static_cast<std::size_t>(wide) : 0, L'\0');
    if (wide > 0)
        MultiByteToWideChar(page, 0, message, length, text.data(), wide);

    std::size_t end = 0, lines = 1, column = 0;
    for (; end < text.size() && end < max_characters; ++end) {
        if (text[end] == L'\n' || column == wrap_width) {
            if (lines == max_lines)
                break;
            ++lines;
            column = 0;
        }
        if (text[end] != L'\n')
            ++column;
    }
    if (end < text.size()) {
        if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] < 0xDC00)
            --end; // not half of a surrogate pair
        text.resize(end);
        text += L"\n\x2026 (cut short)";
    }
    return text;
}

HANDLE box_shown = nullptr;

// Signals box_shown when the box of this thread is activated.
LRESULT CALLBACK on_window_event(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_ACTIVATE && box_shown)
        SetEvent(box_shown);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

DWORD WINAPI box_thread(void* message)
{
    SetWindowsHookExW(WH_CBT, on_window_event, nullptr, GetCurrentThreadId());
    show_error_dialog(static_cast<const char*>(message));
    return 0;
}

} // namespace

void show_error_dialog_after_fault(const char* message)
{
    box_shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = box_shown ? CreateThread(nullptr, 0, box_thread, const_cast<char*>(message), 0, nullptr) : nullptr;
    if (!thread)
        return;
    HANDLE waits[] = {box_shown, thread};
    if (WaitForMultipleObjects(2, waits, FALSE, 5000) == WAIT_OBJECT_0)
        WaitForSingleObject(thread, INFINITE);
}

void show_error_dialog(const char* message)
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* title = L"Error";
    if (length > 0 && length < MAX_PATH) {
        wchar_t* name = path;
        for (wchar_t* p = path; *p; ++p)
            if (*p == L'\\' || *p == L'/')
                name = p + 1;
        if (wchar_t* dot = std::wcsrchr(name, L'.'))
            *dot = L'\0';
        if (*name)
            title = name;
    }
    MessageBoxW(nullptr, box_text(message).c_str(), title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}
