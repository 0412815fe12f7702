/*
 * Keeps a fixed table of callbacks and runs them on the thread that announces a frame, and
 * separately arms a one-shot timer that ends the process. The table has no lock, so adding,
 * removing and announcing must not overlap across threads. The timer runs on a detached thread and
 * shares nothing with the table.
 */
#include "run_control/frame_events.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

#include "run_control/run_settings.h"

namespace run_control {
namespace {

struct listener_slot {
    frame_listener listener = nullptr;
    void* context = nullptr;
};
constexpr int max_listeners = 4;
listener_slot listeners[max_listeners];

} // namespace

bool add_frame_listener(frame_listener listener, void* context)
{
    // The first free slot is taken, so one freed by a removal is reused and the call order is slot
    // order, not order of adding.
    for (listener_slot& slot : listeners) {
        if (!slot.listener) {
            slot = {listener, context};
            return true;
        }
    }
    return false;
}

void remove_frame_listener(frame_listener listener, void* context)
{
    // Both values must match, as one function may serve several contexts; a pair added twice is
    // cleared from both slots.
    for (listener_slot& slot : listeners)
        if (slot.listener == listener && slot.context == context)
            slot = {};
}

void frame_shown()
{
    for (const listener_slot& slot : listeners)
        if (slot.listener)
            slot.listener(slot.context);
}

// Threads are started through pthreads, not std::thread: the latter's vtable, referenced from
// the executable, would become one of its exported symbols in unoptimised builds.
void* end_after_grace(void* frames_limit)
{
    // The count travels in the pointer's own value, so there is no argument block to keep alive or
    // free.
    const auto frames = static_cast<int>(reinterpret_cast<intptr_t>(frames_limit));
    std::this_thread::sleep_for(std::chrono::duration<double>(grace_seconds));
    std::fprintf(stderr,
                 "minlua: the game was still running %.0f s after its last frame (MINLUA_FRAMES=%d); "
                 "ended it with status %d\n",
                 grace_seconds, frames, exit_frames_ignored);
    // _exit does not flush stdio buffers, so pending output is written out first.
    std::fflush(nullptr);
    _exit(exit_frames_ignored);
}

void start_grace_period(int frames)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    pthread_t timer;
    if (pthread_create(&timer, nullptr, end_after_grace, reinterpret_cast<void*>(intptr_t{frames})) == 0)
        pthread_detach(timer);
}

} // namespace run_control
