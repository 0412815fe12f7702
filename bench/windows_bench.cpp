// The Windows build under Wine against the Linux build on the same machine: the same game
// (bench/windows/init.lua, beside the example game's modules and assets) run by each flavour's
// minlua.exe under Wine and by its Linux executable, as ratios of the time under Wine to the
// time on Linux. Wine is not Windows: these figures say what a player under Wine gets and where
// the port costs more than the Linux build, not how fast the game runs on Windows.
//
// Each round runs every case once on each side, a process a case, the side that goes first
// alternating; a row is the median of the rounds' ratios. "start to first frame" is wall-clock
// from the spawn to the line the game writes after its first frame (under Wine: the wine loader
// with the prefix's server and its desktop already running, held by a window of Wine's notepad,
// as when a player starts a second program; after one unmeasured start a side). The
// frame rows are wall-clock seconds a frame measured inside the game. The Wine prefix is made
// fresh in a temporary folder and removed at the end. Without the Windows tree
// (scripts/build-windows.sh) the benchmark says so and prints no rows. The start-up rounds come
// first, on the fresh prefix. WINDOWS_BENCH_VERBOSE=1 writes every measured run to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The benchmark's folder (prefix, game folders) and the process holding the prefix's desktop.
fs::path work;
pid_t desktop_holder = 0;

// Stops the prefix's server (started persistent: it would outlive the benchmark) and the programs
// it runs, and removes the folder: at the end, and on the way out after a failed run.
void stop_prefix()
{
    if (work.empty())
        return;
    std::system("wineserver -k >/dev/null 2>&1");
    std::system("wineserver -w >/dev/null 2>&1");
    if (desktop_holder)
        waitpid(desktop_holder, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    work.clear();
}

// Runs argv; returns what it wrote on standard output. With `until` set, the wall-clock seconds
// to the first line equal to it go to *seconds_to_line.
std::string run(std::vector<std::string> words, const char* until = nullptr, double* seconds_to_line = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "windows_bench: can't start %s\n", argv[0]);
        std::exit(1);
    }
    close(out[1]);
    // Begins with a line break, so that `until` is found on the first line too.
    std::string text = "\n";
    char buffer[4096];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        // Windows' C runtime writes "\r\n" for a line break.
        for (ssize_t i = 0; i < got; ++i)
            if (buffer[i] != '\r')
                text.push_back(buffer[i]);
        if (until && seconds_to_line && text.find(std::string("\n") + until + "\n") != std::string::npos) {
            *seconds_to_line = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            until = nullptr;
        }
    }
    close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "windows_bench: %s %s failed:\n%s\n", argv[0], argv[1], text.c_str());
        std::exit(1);
    }
    return text;
}

double seconds_of(const std::string& output, const std::string& name)
{
    std::istringstream lines(output);
    std::string line;
    const std::string prefix = "seconds " + name + " ";
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size());
    std::fprintf(stderr, "windows_bench: no time for %s in:\n%s\n", name.c_str(), output.c_str());
    std::exit(1);
}

// One side: how to start a game folder's executable with arguments.
struct Side {
    fs::path folder;
    std::vector<std::string> command; // the words before the game's arguments
};

struct Flavour {
    std::string name;
    Side linux_side, wine_side;
};

// A game folder: the example game's files, the benchmark's init.lua and the executable files.
fs::path make_game(const fs::path& folder, const std::vector<fs::path>& files)
{
    fs::copy(DEMO_DIR, folder, fs::copy_options::recursive);
    fs::copy_file(WINDOWS_GAME, folder / "init.lua", fs::copy_options::overwrite_existing);
    for (const fs::path& file : files)
        fs::copy_file(file, folder / file.filename());
    return folder;
}

std::string windows_path(const fs::path& path)
{
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

const char* const frame_cases[] = {"demo frame", "10k quads, arrays", "10k quads, glBegin"};

} // namespace

int main(int argc, char** argv)
{
    // Fewer rounds than the in-process benchmarks: every side of a round is a process, and a
    // start under Wine takes a second or more.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int startup_rounds = 2 * rounds + 1;
    const fs::path windows_build = WINDOWS_BUILD;

    std::vector<std::pair<std::string, std::string>> builds = {{"minlua", MINLUA_EXE}};
#ifdef MINLUA_JIT_EXE
    builds.emplace_back("minlua-jit", MINLUA_JIT_EXE);
#endif
    for (const auto& [name, linux_exe] : builds)
        if (!fs::exists(windows_build / name / (name + ".exe"))) {
            std::printf("no %s: build the Windows tree first (scripts/build-windows.sh)\n",
                        (windows_build / name / (name + ".exe")).c_str());
            return 0;
        }

    char dir_template[] = "/tmp/windows-bench.XXXXXX";
    if (!mkdtemp(dir_template))
        return 1;
    work = dir_template;
    std::atexit(stop_prefix);
    // A fresh prefix, its server kept running for the whole benchmark.
    fs::create_directory(work / "prefix");
    setenv("WINEPREFIX", (work / "prefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEARCH", "win64", 1);
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d;mscoree=d;mshtml=d", 1);
    if (std::system("wineserver -p >/dev/null 2>&1") != 0 || std::system("wineboot -i >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "windows_bench: wineboot failed\n");
        return 1;
    }

    // Wine starts its desktop process (explorer.exe /desktop) for the first program that opens a
    // window and closes the desktop a second after the last one has gone. Without a program
    // holding it, a start's time depends on how long after the previous exit it comes: on this
    // machine a start within a second took 1.0 to 1.6 s, one after a pause of 3 s often about
    // 11.5 s (the two speeds of start-up under Wine, docs/windows.md). A window of Wine's notepad holds the desktop
    // for the whole benchmark, as a program already running would for a player (starts of 0.9 to
    // 1.3 s); wineserver -k ends it.
    {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char wine[] = "wine", notepad[] = "notepad.exe";
        char* holder_argv[] = {wine, notepad, nullptr};
        if (posix_spawnp(&desktop_holder, wine, &quiet, nullptr, holder_argv, environ) != 0)
            desktop_holder = 0;
        posix_spawn_file_actions_destroy(&quiet);
    }

    std::vector<Flavour> flavours;
    for (const auto& [name, linux_exe] : builds) {
        Flavour f{name, {}, {}};
        f.linux_side.folder = make_game(work / (name + "-linux"), {linux_exe});
        f.linux_side.command = {(f.linux_side.folder / fs::path(linux_exe).filename()).string()};
        const fs::path dir = windows_build / name;
        f.wine_side.folder = make_game(work / (name + "-windows"), {dir / (name + ".exe"), dir / "lua51.dll"});
        f.wine_side.command = {"wine", windows_path(f.wine_side.folder / (name + ".exe"))};
        flavours.push_back(f);
    }

    // times[flavour][side][case], one value a round.
    std::map<std::string, std::map<int, std::map<std::string, std::vector<double>>>> times;
    auto args = [](const Side& side, const std::string& word) {
        std::vector<std::string> words = side.command;
        words.push_back(word);
        return words;
    };
    // One start a side and flavour before the measured ones, so that both sides' files are read
    // once before any is timed, and the desktop is up.
    for (const Flavour& f : flavours)
        for (const Side* s : {&f.linux_side, &f.wine_side})
            run(args(*s, "first-frame"));
    for (int round = 0; round < startup_rounds; ++round)
        for (const Flavour& f : flavours)
            for (int i = 0; i < 2; ++i) {
                const int side = (round + i) % 2;
                double seconds = 0;
                run(args(side == 0 ? f.linux_side : f.wine_side, "first-frame"), "frame", &seconds);
                if (std::getenv("WINDOWS_BENCH_VERBOSE"))
                    std::fprintf(stderr, "%s %s first frame %.3f s\n", f.name.c_str(), side ? "wine" : "linux", seconds);
                times[f.name][side]["start to first frame"].push_back(seconds);
            }

    for (int round = 0; round < rounds; ++round)
        for (const Flavour& f : flavours)
            for (const char* name : frame_cases)
                for (int i = 0; i < 2; ++i) {
                    const int side = (round + i) % 2;
                    const Side& s = side == 0 ? f.linux_side : f.wine_side;
                    times[f.name][side][name].push_back(seconds_of(run(args(s, name)), name));
                    if (std::getenv("WINDOWS_BENCH_VERBOSE"))
                        std::fprintf(stderr, "%s %s %s %.6f s\n", f.name.c_str(), side ? "wine" : "linux", name,
                                     times[f.name][side][name].back());
                }
    bench::print_header();
    std::printf("the Windows build under Wine (ns/op) against the Linux build (baseline), %d rounds\n", rounds);
    for (const Flavour& f : flavours) {
        std::vector<std::string> rows = {"start to first frame"};
        rows.insert(rows.end(), std::begin(frame_cases), std::end(frame_cases));
        for (const std::string& name : rows) {
            const auto& wine = times[f.name][1][name];
            const auto& native = times[f.name][0][name];
            std::vector<double> ratios;
            for (size_t i = 0; i < wine.size() && i < native.size(); ++i)
                ratios.push_back(wine[i] / native[i]);
            bench::print_row((f.name + ": " + name).c_str(), bench::median(wine) * 1e9, bench::median(native) * 1e9,
                             bench::median(ratios), "");
        }
    }

    return 0;
}
