// minlua-jit against minlua: the same Lua cases (bench/flavours/init.lua) run by both host
// executables, as ratios of the time under minlua-jit to the time under minlua.
//
// Each round runs every case once in each executable, a process a case, in alternating order
// (a warm-up, then a measured run, timed inside the game in processor time); a row is the
// median of the rounds' ratios. Game logic in plain Lua should be many times faster under
// LuaJIT (targets are time ratios: <= 0.125 is 8x faster); the hot paths of the bindings
// should cost no more, and the row of a near-empty C function gives the price of the call
// itself in each flavour for reference. Start-up is timed from the spawn to the first line that the main
// function writes. The FFI rows compare, inside minlua-jit alone, the array's own a[i] with a
// pointer from ptr() cast by LuaJIT's FFI, indexed with the same check of the index written in
// Lua, and without it. With MINLUA_JIT_REFERENCE naming another build of minlua-jit (an earlier
// one), its a[i] rows are measured in the same rounds and compared too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

struct Flavour {
    const char* name;
    fs::path executable; // the copy inside its own game folder
};

// Runs executable with args; returns what it wrote on standard output. With `until` set, the
// wall-clock seconds to the first line equal to it go to *seconds_to_line.
std::string run(const fs::path& executable, const std::vector<std::string>& args,
                const char* until = nullptr, double* seconds_to_line = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words{executable.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "flavours_bench: can't start %s\n", argv[0]);
        std::exit(1);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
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
        std::fprintf(stderr, "flavours_bench: %s failed:\n%s\n", argv[0], text.c_str());
        std::exit(1);
    }
    return text;
}

// The "seconds NAME VALUE" lines of a run, by name.
std::map<std::string, double> seconds_per_case(const std::string& output)
{
    std::map<std::string, double> times;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("seconds ", 0) != 0)
            continue;
        const size_t last = line.rfind(' ');
        times[line.substr(8, last - 8)] = std::atof(line.c_str() + last + 1);
    }
    return times;
}

struct Row {
    const char* name;
    const char* target;
};

const Row game_logic[] = {
    {"particles", ""}, {"entities", ""}, {"score line", ""}, {"A* 32x32", ""},
};
const Row bindings[] = {
    {"empty C call", ""}, // the reference: the call alone
    {"gl.glVertex3f", "<= 1.0"}, {"gl.glColor4ub", "<= 1.0"}, {"memarray a[i] read", "<= 1.0"},
    {"memarray a[i] write", "<= 1.0"}, {"glfw.GetKey", "<= 1.0"}, {"collision collide", "<= 1.0"},
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int startup_rounds = 4 * rounds + 1;

    char dir_template[] = "/tmp/flavours-bench.XXXXXX";
    if (!mkdtemp(dir_template))
        return 1;
    const fs::path work = dir_template;
    std::vector<Flavour> flavours = {{"minlua", MINLUA_EXE}, {"minlua-jit", MINLUA_JIT_EXE}};
    for (Flavour& f : flavours) {
        const fs::path game = work / f.name;
        fs::create_directories(game);
        fs::copy_file(FLAVOURS_GAME, game / "init.lua");
        fs::copy_file(f.executable, game / f.name);
        // The example game finds its assets by relative names.
        fs::create_directory_symlink(fs::path(DEMO_DIR) / "assets", game / "assets");
        f.executable = game / f.name;
    }
    setenv("DEMO_DIR", DEMO_DIR, 1);

    std::vector<std::string> cases;
    for (const Row& r : game_logic)
        cases.push_back(r.name);
    for (const Row& r : bindings)
        cases.push_back(r.name);
    cases.push_back("demo frame");
    std::vector<std::string> jit_cases = cases;
    for (const char* name : {"ffi pointer read", "ffi pointer write", "ffi checked read", "ffi checked write"})
        jit_cases.push_back(name);
    // The cases that the reference build, if any, runs too.
    const std::vector<std::string> reference_cases = {"memarray a[i] read", "memarray a[i] write"};
    if (const char* reference = std::getenv("MINLUA_JIT_REFERENCE")) {
        Flavour f{"reference", reference};
        const fs::path game = work / f.name;
        fs::create_directories(game);
        fs::copy_file(FLAVOURS_GAME, game / "init.lua");
        fs::copy_file(f.executable, game / "minlua-jit");
        f.executable = game / "minlua-jit";
        flavours.push_back(f);
    }

    // times[flavour][case] holds one value a round.
    std::map<std::string, std::map<std::string, std::vector<double>>> times;
    // Each case in a process of its own: what one case leaves in the heap and in LuaJIT's
    // trace cache would otherwise weigh on the next.
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < jit_cases.size(); ++c) {
            for (size_t i = 0; i < flavours.size(); ++i) {
                const Flavour& f = flavours[(round + c + i) % flavours.size()];
                const std::string flavour = f.name;
                if (flavour == "minlua" && c >= cases.size())
                    continue;
                if (flavour == "reference" &&
                    std::find(reference_cases.begin(), reference_cases.end(), jit_cases[c]) == reference_cases.end())
                    continue;
                for (auto& [name, seconds] : seconds_per_case(run(f.executable, {jit_cases[c]})))
                    times[f.name][name].push_back(seconds);
            }
        }
    }
    for (int round = 0; round < startup_rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            const Flavour& f = flavours[(round + i) % 2];
            double seconds = 0;
            run(f.executable, {"startup"}, "main", &seconds);
            times[f.name]["start-up to main"].push_back(seconds);
        }
    }

    auto ratios = [&](const std::string& real_flavour, const std::string& real_case,
                      const std::string& base_flavour, const std::string& base_case) {
        const auto& real = times[real_flavour][real_case];
        const auto& base = times[base_flavour][base_case];
        std::vector<double> result;
        for (size_t i = 0; i < real.size() && i < base.size(); ++i)
            result.push_back(real[i] / base[i]);
        return result;
    };
    auto row = [&](const std::string& name, const char* target, const std::string& real_flavour,
                   const std::string& real_case, const std::string& base_flavour, const std::string& base_case) {
        const auto r = ratios(real_flavour, real_case, base_flavour, base_case);
        if (r.empty()) {
            std::fprintf(stderr, "flavours_bench: no times for %s\n", name.c_str());
            return;
        }
        bench::print_row(name.c_str(), bench::median(times[real_flavour][real_case]) * 1e9,
                         bench::median(times[base_flavour][base_case]) * 1e9, bench::median(r), target);
    };

    bench::print_header();
    std::printf("minlua-jit (ns/op) against minlua (baseline), %d rounds\n", rounds);
    // The game logic's geometric mean, round by round.
    std::vector<double> mean_ratios(rounds, 0.0);
    double mean_jit = 0, mean_lua = 0;
    for (const Row& r : game_logic) {
        row(std::string("logic: ") + r.name, r.target, "minlua-jit", r.name, "minlua", r.name);
        const auto each = ratios("minlua-jit", r.name, "minlua", r.name);
        for (size_t i = 0; i < each.size() && i < mean_ratios.size(); ++i)
            mean_ratios[i] += std::log(each[i]) / std::size(game_logic);
        mean_jit += std::log(bench::median(times["minlua-jit"][r.name])) / std::size(game_logic);
        mean_lua += std::log(bench::median(times["minlua"][r.name])) / std::size(game_logic);
    }
    for (double& m : mean_ratios)
        m = std::exp(m);
    bench::print_row("logic: geometric mean", std::exp(mean_jit) * 1e9, std::exp(mean_lua) * 1e9,
                     bench::median(mean_ratios), "<= 0.125");
    for (const Row& r : bindings)
        row(std::string("binding: ") + r.name, r.target, "minlua-jit", r.name, "minlua", r.name);
    row("demo frame with drawing", "", "minlua-jit", "demo frame", "minlua", "demo frame");
    row("start-up to main", "", "minlua-jit", "start-up to main", "minlua", "start-up to main");
    std::printf("inside minlua-jit: a pointer cast by the FFI (ns/op) against a[i] (baseline)\n");
    row("ffi pointer read p[i] vs a[i]", "", "minlua-jit", "ffi pointer read", "minlua-jit", "memarray a[i] read");
    row("ffi pointer write p[i] vs a[i]", "", "minlua-jit", "ffi pointer write", "minlua-jit", "memarray a[i] write");
    std::printf("inside minlua-jit: a[i] (ns/op) against the pointer with a[i]'s index check in Lua (baseline)\n");
    row("a[i] read vs checked ffi read", "<= 1.5", "minlua-jit", "memarray a[i] read", "minlua-jit",
        "ffi checked read");
    row("a[i] write vs checked ffi write", "<= 1.5", "minlua-jit", "memarray a[i] write", "minlua-jit",
        "ffi checked write");
    if (flavours.size() > 2) {
        std::printf("minlua-jit (ns/op) against MINLUA_JIT_REFERENCE (baseline)\n");
        for (const std::string& c : reference_cases)
            row(c, "", "minlua-jit", c, "reference", c);
    }

    fs::remove_all(work);
    return 0;
}
