/* box_text.exe TITLE: waits (up to 30 s) for a top-level window titled TITLE (a message box),
 * prints the text of each of its child windows in UTF-8, one per line, then
 * "fits 1" when the whole box lies on the screen (else "fits 0"), and answers the box with OK. */
#include <stdio.h>
#include <string.h>

#include <windows.h>

static void print_utf8(const wchar_t* text)
{
    char buffer[65536];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (n > 0)
        fwrite(buffer, 1, (size_t)(n - 1), stdout);
}

static BOOL CALLBACK print_child(HWND child, LPARAM unused)
{
    static wchar_t text[32768];
    (void)unused;
    if (GetWindowTextW(child, text, sizeof text / sizeof text[0]) > 0) {
        print_utf8(text);
        fputc('\n', stdout);
    }
    return TRUE;
}

int main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        fputs("usage: box_text.exe TITLE\n", stderr);
        return 2;
    }
    HWND box = NULL;
    for (int i = 0; i < 300 && !box; ++i) {
        box = FindWindowW(NULL, argv[1]);
        if (!box)
            Sleep(100);
    }
    if (!box) {
        fputs("box_text: no window with that title\n", stderr);
        return 1;
    }
    Sleep(500); /* laid out */
    EnumChildWindows(box, print_child, 0);
    RECT rect;
    GetWindowRect(box, &rect);
    const int fits = rect.left >= 0 && rect.top >= 0 && rect.right <= GetSystemMetrics(SM_CXSCREEN) &&
                     rect.bottom <= GetSystemMetrics(SM_CYSCREEN);
    printf("fits %d\n", fits);
    fflush(stdout);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}
