// The GLFW 2.6 layer: time, sleeping, processors and joysticks.
#include <cerrno>
#include <ctime>

#include <sched.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#endif

#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw2_state.h"

namespace glfw2 {

using detail::state;

namespace detail {

// The monotonic clock in nanoseconds, read directly: GetTime is a hot path, and GLFW 3's
// timer is the same clock behind one more call.
uint64_t clock_now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void wait_until(uint64_t target)
{
#ifdef _WIN32
    // Windows sleeps in ticks of some 15.6 ms unless a program asks for 1 ms ones: asked once,
    // by the first wait, for the rest of the run.
    static const bool fine_ticks = timeBeginPeriod(1) == TIMERR_NOERROR;
    const uint64_t margin = fine_ticks ? 2000000 : 16000000;
#else
    const uint64_t margin = 1000000;
#endif
    for (;;) {
        const uint64_t now = clock_now();
        if (now >= target)
            return;
        const uint64_t left = target - now;
        if (left <= margin) {
            sched_yield();
            continue;
        }
        timespec pause;
        pause.tv_sec = static_cast<time_t>((left - margin) / 1000000000u);
        pause.tv_nsec = static_cast<long>((left - margin) % 1000000000u);
        nanosleep(&pause, nullptr);
    }
}

} // namespace detail

double GetTime()
{
    if (!state.initialised)
        return 0.0;
    double now = 0;
    if (detail::fixed_time(now))
        return now;
    return static_cast<double>(detail::clock_now() - state.time_base) * 1e-9 + state.time_offset;
}

void SetTime(double time)
{
    // GLFW 3 refuses negative times; 2.6 took any.
    if (!state.initialised || detail::set_fixed_time(time))
        return;
    state.time_base = detail::clock_now();
    state.time_offset = time;
}

void Sleep(double time)
{
    // On the fixed clock only frames move time on.
    if (!state.initialised || detail::sleep_skipped())
        return;
    if (time == 0) {
        sched_yield();
        return;
    }
    if (!(time > 0))
        return; // negative or NaN
    // About 31 years; keeps the conversion to time_t defined.
    constexpr double longest = 1e9;
    if (time > longest)
        time = longest;
    timespec remaining;
    remaining.tv_sec = static_cast<time_t>(time);
    remaining.tv_nsec = static_cast<long>((time - static_cast<double>(remaining.tv_sec)) * 1e9);
    if (remaining.tv_nsec > 999999999)
        remaining.tv_nsec = 999999999;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

int GetNumberOfProcessors()
{
    if (!state.initialised)
        return 0;
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const long n = static_cast<long>(info.dwNumberOfProcessors);
#else
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
#endif
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

// GLFW 3 asserts on ids outside its range.
bool joystick_usable(int joy)
{
    return state.initialised && joy >= 0 && joy <= joystick_last && ::glfwJoystickPresent(joy);
}

} // namespace

int GetJoystickParam(int joy, int param)
{
    const input_log::joystick_state* logged = nullptr;
    if (state.initialised && joy >= 0 && joy <= joystick_last && detail::joystick_from_log(joy, logged)) {
        if (!logged)
            return 0;
        switch (param) {
        case present: return True;
        case axes: return static_cast<int>(logged->axes.size());
        case buttons: return static_cast<int>(logged->buttons.size());
        default: return 0;
        }
    }
    if (!joystick_usable(joy))
        return 0;
    int count = 0;
    switch (param) {
    case present: return True;
    case axes: ::glfwGetJoystickAxes(joy, &count); return count;
    case buttons: ::glfwGetJoystickButtons(joy, &count); return count;
    default: return 0;
    }
}

int GetJoystickPos(int joy, float* pos, int count)
{
    if (!state.initialised || !pos || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i)
        pos[i] = 0.0f;
    int available = 0;
    const float* axes = nullptr;
    const input_log::joystick_state* logged = nullptr;
    if (joy >= 0 && joy <= joystick_last && detail::joystick_from_log(joy, logged)) {
        axes = logged ? logged->axes.data() : nullptr;
        available = logged ? static_cast<int>(logged->axes.size()) : 0;
    } else if (joystick_usable(joy)) {
        axes = ::glfwGetJoystickAxes(joy, &available);
    }
    if (!axes)
        return 0;
    const int n = available < count ? available : count;
    // 2.6 on Linux: positive is right, forward and up, so every odd axis is turned.
    for (int i = 0; i < n; ++i)
        pos[i] = i % 2 ? -axes[i] : axes[i];
    return n;
}

int GetJoystickButtons(int joy, unsigned char* buttons, int count)
{
    if (!state.initialised || !buttons || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i)
        buttons[i] = release;
    int available = 0;
    const unsigned char* states = nullptr;
    bool from_log = false;
    const input_log::joystick_state* logged = nullptr;
    if (joy >= 0 && joy <= joystick_last && detail::joystick_from_log(joy, logged)) {
        from_log = true;
        states = logged ? logged->buttons.data() : nullptr;
        available = logged ? static_cast<int>(logged->buttons.size()) : 0;
    } else if (joystick_usable(joy)) {
        states = ::glfwGetJoystickButtons(joy, &available);
    }
    if (!states)
        return 0;
    const int n = available < count ? available : count;
    // The log holds 0 and 1 already; GLFW 3 answers GLFW_PRESS.
    for (int i = 0; i < n; ++i)
        buttons[i] = (from_log ? states[i] != 0 : states[i] == GLFW_PRESS) ? press : release;
    return n;
}

} // namespace glfw2
