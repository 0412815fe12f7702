// The cost of run control per frame, as ratios against the same frame loop without it, in the
// same run: an 800x600 window, four input events a frame handed to GLFW 3's callbacks as its
// event processing would (a cursor move, a key press with its character, the release), then
// PollEvents, GetTime and SwapBuffers through the GLFW 2.6 layer. Recording writes the events
// to a log; a replay injects the same four events a frame from a log and drops the real ones;
// the fixed clock advances at each swap. Rounds alternate with the plain loop and the median
// ratio is reported. The screenshot rows: reading back every frame (what MINLUA_SCREENSHOT
// does), and writing one 800x600 PNG against one plain frame. Needs a display.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <GLFW/glfw3.h>
#include <GL/gl.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_run.h"
#include "glfw/screenshot.h"
#include "harness.h"

namespace {

constexpr int frames_per_round = 200;
constexpr int rounds = 15;

GLFWwindow* window;
GLFWkeyfun key_fun;
GLFWcharmodsfun char_fun;
GLFWcursorposfun cursor_fun;

void prepare(const run_control::settings& settings)
{
    std::string error;
    if (glfw2::prepare_run(settings, error) != glfw2::run_setup::ready) {
        std::fprintf(stderr, "run_control_bench: %s\n", error.c_str());
        std::exit(1);
    }
}

double frame_loop(const run_control::settings& settings)
{
    prepare(settings);
    double sink = 0;
    const double s = bench::seconds([&] {
        for (int frame = 0; frame < frames_per_round; ++frame) {
            cursor_fun(window, frame % 700, 300);
            key_fun(window, GLFW_KEY_A, 38, GLFW_PRESS, 0);
            char_fun(window, 'a', 0);
            key_fun(window, GLFW_KEY_A, 38, GLFW_RELEASE, 0);
            glfw2::PollEvents();
            sink += glfw2::GetTime();
            glClear(GL_COLOR_BUFFER_BIT);
            glfw2::SwapBuffers();
        }
    });
    if (sink < 0)
        std::puts("");
    return s;
}

std::string write_replay_log(const std::string& dir)
{
    const std::string path = dir + "/replay.log";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "minlua-input 1\n");
    for (int frame = 0; frame < frames_per_round; ++frame)
        std::fprintf(f, "%d cursor %d 300\n%d key 65 press 38\n%d char 97\n%d key 65 release 38\n", frame,
                     frame % 700, frame, frame, frame);
    std::fclose(f);
    return path;
}

} // namespace

int main()
{
    if (glfw2::Init() != glfw2::True || glfw2::OpenWindow(800, 600, 8, 8, 8, 8, 0, 0, glfw2::window) != glfw2::True) {
        std::fprintf(stderr, "run_control_bench: no window (run it with a display)\n");
        return 1;
    }
    window = glfwGetCurrentContext();
    key_fun = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, key_fun);
    char_fun = glfwSetCharModsCallback(window, nullptr);
    glfwSetCharModsCallback(window, char_fun);
    cursor_fun = glfwSetCursorPosCallback(window, nullptr);
    glfwSetCursorPosCallback(window, cursor_fun);

    char dir_template[] = "/tmp/run-control-bench.XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const run_control::settings plain;
    run_control::settings record, replay, fixed_clock, screenshots;
    record.record = dir + "/record.log";
    replay.replay = write_replay_log(dir);
    fixed_clock.fps = 60;
    screenshots.screenshot = dir + "/shot.png";

    frame_loop(plain); // warm-up: the driver's first frames are slow
    bench::print_header();
    const double units = frames_per_round;
    // The aim is under 1 % of a real frame (the demo's); this nearly empty frame only bounds it.
    const char* target = "";
    bench::compare("frame, recording input", target, rounds, units, [&] { return frame_loop(record); },
                   [&] { return frame_loop(plain); });
    bench::compare("frame, replaying input", target, rounds, units, [&] { return frame_loop(replay); },
                   [&] { return frame_loop(plain); });
    bench::compare("frame, fixed clock", target, rounds, units, [&] { return frame_loop(fixed_clock); },
                   [&] { return frame_loop(plain); });
    bench::compare("frame, screenshot read-back 800x600", "", rounds, units,
                   [&] { return frame_loop(screenshots); }, [&] { return frame_loop(plain); });

    // One PNG of 800x600 against one plain frame.
    glfw2::screenshot::picture picture;
    glfw2::screenshot::read_back_buffer(800, 600, picture);
    const std::string png = dir + "/one.png";
    bench::compare("one screenshot PNG write 800x600", "", rounds, 1,
                   [&] { return bench::seconds([&] { glfw2::screenshot::write_png(png, picture); }); },
                   [&] { return frame_loop(plain) / frames_per_round; });

    glfw2::Terminate();
    std::remove(record.record.c_str());
    std::remove(replay.replay.c_str());
    std::remove(png.c_str());
    std::remove(screenshots.screenshot.c_str());
    std::remove(dir.c_str());
    return 0;
}
