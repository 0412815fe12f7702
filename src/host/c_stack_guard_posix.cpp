// POSIX: the fault of the guard page below the stack, caught on a stack of its own.
#include "c_stack_guard.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t overflow_status = 1;
// The part of the address space the main thread's stack may grow into, with a margin below
// it for the guard page and the frame that hit it.
std::uintptr_t stack_low = 0, stack_high = 0;
// The signal handler's own stack: the overflowing one has no room left.
alignas(16) char handler_stack[64 * 1024];

void on_segv(int signal, siginfo_t* info, void*)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0 && address >= stack_low && address < stack_high) {
        // What the game printed comes first, as on any other way out. The stream's lock is
        // this thread's own, so the flush can't wait on it.
        std::fflush(stdout);
        static const char message[] = "C stack overflow\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
        _exit(overflow_status);
    }
    // Any other fault is a crash as before: the default action, on return or at once if the
    // signal was sent rather than raised by a fault.
    std::signal(signal, SIG_DFL);
    if (info->si_code <= 0)
        std::raise(signal);
}

} // namespace

void set_c_stack_overflow_status(int status)
{
    overflow_status = status;
}

void guard_c_stack()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return; // no fixed end to recognise
    char here;
    const auto top = reinterpret_cast<std::uintptr_t>(&here);
    const std::uintptr_t margin = 1 << 20;
    stack_high = top;
    stack_low = top > limit.rlim_cur + margin ? top - limit.rlim_cur - margin : 0;

    stack_t alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    if (sigaltstack(&alternate, nullptr) != 0)
        return;
    struct sigaction action {};
    action.sa_sigaction = on_segv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}
