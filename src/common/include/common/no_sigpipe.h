#pragma once
// While one lives, a write of this thread to a pipe or socket whose reader has gone fails with
// EPIPE instead of ending the process with SIGPIPE, so that the host's own files (a record
// file or a screenshot sent to a pipe) report a failed write like any other and the game goes
// on. The disposition of SIGPIPE is left alone: the game's own writes behave as ever.
#include <csignal>
#include <ctime>

#ifdef _WIN32
namespace common {
// Windows has no SIGPIPE: a write to a pipe without a reader fails as any other.
class no_sigpipe {
public:
    no_sigpipe() {} // user-provided, so that holding one is not an unused variable
    no_sigpipe(const no_sigpipe&) = delete;
    no_sigpipe& operator=(const no_sigpipe&) = delete;
};
} // namespace common
#else
#include <pthread.h>

namespace common {

class no_sigpipe {
public:
    no_sigpipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        // One already on its way to this thread is not ours to take.
        was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }

    ~no_sigpipe()
    {
        if (!blocked_)
            return;
        sigset_t pending;
        if (!was_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

    no_sigpipe(const no_sigpipe&) = delete;
    no_sigpipe& operator=(const no_sigpipe&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool was_pending_ = false, blocked_ = false;
};

} // namespace common
#endif
