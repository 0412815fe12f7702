// Windows: the stack overflow exception, caught by a vectored handler before any frame's own
// handler (LuaJIT's unwinder among them) sees it. Windows raises it while a guaranteed part of
// the stack is still free, which the handler runs on.
#include "c_stack_guard.h"

#include "error_dialog.h"

#include <cstdio>

#include <windows.h>

namespace {

volatile LONG overflow_status = 1;

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH; // any other fault is a crash as before
    // What the game printed comes first, as on any other way out.
    std::fflush(stdout);
    static const char message[] = "C stack overflow\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    static const char text[] = "C stack overflow";
    show_error_dialog_after_fault(text);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(overflow_status));
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void set_c_stack_overflow_status(int status)
{
    overflow_status = status;
}

void guard_c_stack()
{
    // Room for the handler's stdio and console calls once the stack has overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(1, on_exception);
}
