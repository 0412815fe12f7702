// The GLFW 2.6 layer under run control: frames are counted at each SwapBuffers, which also
// moves the fixed clock, takes the screenshots and ends the run at its frame limit. Input
// events pass through take_event, where a recording writes them and a replay ignores them
// in favour of its log's events, injected by the same dispatch that GLFW 3's feed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_run.h"
#include "glfw2_state.h"
#include "glfw/input_log.h"
#include "glfw/screenshot.h"
#include "run_control/frame_events.h"

namespace glfw2 {

namespace detail {

namespace {

struct run_state {
    run_control::settings settings;
    long frames_shown = 0; // SwapBuffers calls so far: the frame number of the events now
    double fixed_now = 0;

    std::vector<input_log::entry> replay; // the whole log, read at start-up
    size_t replay_next = 0;
    input_log::writer recorder; // closed for good by a failed write
    bool recording = false;
    bool record_failure_reported = false;

    bool log_joysticks = false; // joysticks answer from the log, not the device
    long joysticks_sampled_at = -1;
    input_log::joystick_state joysticks[joystick_last + 1];

    long paced_from_frame = 0; // the frame of paced_from; 0 before the first frame of a paced run
    uint64_t paced_from = 0;   // clock_now() when that frame was shown

    bool screenshots = false;
    size_t next_frame_shot = 0;
    screenshot::picture last_frame;
    bool last_frame_written = false;
    std::set<std::string> unwritable_screenshots; // each reported once
};

run_state& run()
{
    static run_state* r = [] {
        auto* fresh = new run_state; // also used at exit, after static destructors
        for (int joy = 0; joy <= joystick_last; ++joy)
            fresh->joysticks[joy].joystick = joy;
        return fresh;
    }();
    return *r;
}

void write_picture(const std::string& path, const screenshot::picture& picture)
{
    const int error = screenshot::write_png(path, picture);
    if (error == 0 || !run().unwritable_screenshots.insert(path).second)
        return;
    std::fprintf(stderr, "minlua: can't write the screenshot '%s': %s; the game goes on without it\n", path.c_str(),
                 std::strerror(error));
}

// A write of the record file that failed ends the recording; it is said once.
void report_record_failure()
{
    run_state& r = run();
    if (r.recorder.error() == 0 || r.record_failure_reported)
        return;
    r.record_failure_reported = true;
    std::fprintf(stderr, "minlua: MINLUA_RECORD: can't write '%s': %s; the recording ends here, the game goes on\n",
                 r.settings.record.c_str(), std::strerror(r.recorder.error()));
}

void write_last_frame()
{
    run_state& r = run();
    if (!r.screenshots || r.last_frame_written || r.last_frame.rgb.empty())
        return;
    r.last_frame_written = true;
    write_picture(r.settings.screenshot, r.last_frame);
}

// While recording, the joysticks of each frame are read once and logged when they change, so
// that the game's queries within a frame agree with what a replay gives.
void sample_joysticks()
{
    run_state& r = run();
    if (r.joysticks_sampled_at == r.frames_shown)
        return;
    r.joysticks_sampled_at = r.frames_shown;
    for (int joy = 0; joy <= joystick_last; ++joy) {
        input_log::joystick_state now;
        now.joystick = joy;
        now.present = ::glfwJoystickPresent(joy);
        int count = 0;
        if (now.present) {
            if (const float* axes = ::glfwGetJoystickAxes(joy, &count))
                now.axes.assign(axes, axes + std::min(count, input_log::max_joystick_axes));
            if (const unsigned char* buttons = ::glfwGetJoystickButtons(joy, &count))
                for (int i = 0; i < std::min(count, input_log::max_joystick_buttons); ++i)
                    now.buttons.push_back(buttons[i] == GLFW_PRESS ? 1 : 0);
        }
        if (now == r.joysticks[joy])
            continue;
        r.joysticks[joy] = now;
        input_log::entry e;
        e.frame = r.frames_shown;
        e.is_joystick = true;
        e.joystick = std::move(now);
        r.recorder.write(e);
    }
}

// The frame limit: the run ends as if the user had closed the window, whatever the close
// callback answers.
void end_run()
{
    if (window_open() && state.in.on.window_close)
        state.in.on.window_close();
    if (window_open())
        CloseWindow();
    run_control::start_grace_period(run().settings.frames);
}

// A recording on the fixed clock runs at the clock's rate: frame k is not shown before
// (k - 1)/fps seconds after the first frame. Each frame's time is reckoned from that start, so
// waits don't add up to a drift. A game that falls more than a frame behind (a slow frame, a
// pause in the debugger) starts a new schedule at the late frame rather than catching up with
// frames shown at once.
void pace_frame()
{
    run_state& r = run();
    if (!r.settings.paced())
        return;
    const long frame = r.frames_shown + 1;
    const uint64_t now = clock_now();
    const uint64_t second = 1000000000u, fps = static_cast<uint64_t>(r.settings.fps);
    const uint64_t due = r.paced_from + static_cast<uint64_t>(frame - r.paced_from_frame) * second / fps;
    if (r.paced_from_frame == 0 || now > due + second / fps) {
        r.paced_from_frame = frame;
        r.paced_from = now;
        return;
    }
    wait_until(due);
}

} // namespace

void take_event(const input::event& e)
{
    run_state& r = run();
    if (!r.settings.replay.empty())
        return; // a replay ignores real input
    if (r.recorder.is_open()) {
        input_log::entry entry;
        entry.frame = r.frames_shown;
        entry.event = e;
        r.recorder.write(entry);
    }
    input::apply(state.in, e);
}

void inject_replayed_events()
{
    run_state& r = run();
    if (r.recording)
        sample_joysticks();
    while (r.replay_next < r.replay.size() && r.replay[r.replay_next].frame <= r.frames_shown) {
        const input_log::entry& e = r.replay[r.replay_next++];
        if (e.is_joystick)
            r.joysticks[e.joystick.joystick] = e.joystick;
        else
            input::apply(state.in, e.event);
    }
}

bool replaying()
{
    return !run().settings.replay.empty();
}

namespace {

// The read-back of the frame about to be shown, and its numbered screenshot if it has one.
void take_screenshots()
{
    run_state& r = run();
    if (!r.screenshots)
        return;
    int width = 0, height = 0;
    ::glfwGetFramebufferSize(state.window, &width, &height);
    screenshot::read_back_buffer(width, height, r.last_frame);
    r.last_frame_written = false;
    const std::vector<int>& frames = r.settings.screenshot_frames;
    const long frame = r.frames_shown + 1;
    while (r.next_frame_shot < frames.size() && frames[r.next_frame_shot] < frame)
        ++r.next_frame_shot;
    if (r.next_frame_shot < frames.size() && frames[r.next_frame_shot] == frame)
        write_picture(run_control::screenshot_path_for_frame(r.settings.screenshot, static_cast<int>(frame)),
                      r.last_frame);
}

} // namespace

// Paced after the read-back, so the frame is shown as close to its time as can be.
void before_swap()
{
    take_screenshots();
    pace_frame();
}

void after_swap()
{
    run_state& r = run();
    ++r.frames_shown;
    if (r.settings.fps > 0)
        r.fixed_now += 1.0 / r.settings.fps;
    run_control::frame_shown();
    r.recorder.flush();
    report_record_failure();
    if (r.settings.frames > 0 && r.frames_shown == r.settings.frames)
        end_run();
}

void window_closing()
{
    write_last_frame();
}

bool fixed_time(double& now)
{
    if (run().settings.fps <= 0)
        return false;
    now = run().fixed_now;
    return true;
}

bool set_fixed_time(double time)
{
    if (run().settings.fps <= 0)
        return false;
    run().fixed_now = time;
    return true;
}

bool sleep_skipped()
{
    return run().settings.fps > 0;
}

bool joystick_from_log(int joy, const input_log::joystick_state*& out)
{
    run_state& r = run();
    if (!r.log_joysticks)
        return false;
    if (r.recording)
        sample_joysticks();
    const input_log::joystick_state& j = r.joysticks[joy];
    out = j.present ? &j : nullptr;
    return true;
}

} // namespace detail

run_setup prepare_run(const run_control::settings& settings, std::string& error)
{
    detail::run_state& r = detail::run();
    std::vector<input_log::entry> replay;
    int recorded_fps = 0;
    if (!settings.replay.empty() && !input_log::read(settings.replay, replay, error, &recorded_fps))
        return run_setup::bad_replay;
    if (recorded_fps > 0 && recorded_fps != settings.fps) {
        const std::string now =
            settings.fps > 0 ? "at MINLUA_FPS=" + std::to_string(settings.fps) : std::string("on the real clock");
        std::fprintf(stderr,
                     "minlua: MINLUA_REPLAY: '%s' was recorded at MINLUA_FPS=%d and is replayed %s: a game that "
                     "moves by the clock will not play as it was recorded\n",
                     settings.replay.c_str(), recorded_fps, now.c_str());
    }
    r.recorder.close();
    if (!settings.record.empty() && !r.recorder.open(settings.record, settings.fps)) {
        error = std::string("MINLUA_RECORD: can't ") + (r.recorder.created() ? "write '" : "create '") +
                settings.record + "': " + std::strerror(r.recorder.error());
        return run_setup::bad_setting;
    }
    // Called again (the benchmarks do), it starts over from frame 0.
    r.settings = settings;
    r.frames_shown = 0;
    r.fixed_now = 0;
    r.paced_from_frame = 0;
    r.replay_next = 0;
    r.joysticks_sampled_at = -1;
    r.next_frame_shot = 0;
    r.unwritable_screenshots.clear();
    r.recording = !settings.record.empty();
    r.record_failure_reported = false;
    r.replay = std::move(replay);
    r.log_joysticks = !settings.record.empty() || !settings.replay.empty();
    r.screenshots = !settings.screenshot.empty();
    static bool exit_hook = false;
    if ((r.screenshots || r.recorder.is_open()) && !exit_hook && (exit_hook = true))
        std::atexit([] {
            detail::write_last_frame();
            detail::run().recorder.close();
            detail::report_record_failure();
        });
    return run_setup::ready;
}

} // namespace glfw2
