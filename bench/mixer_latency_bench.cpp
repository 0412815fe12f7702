// How long the audio callback takes per buffer while Lua steers the channels as hard as it can:
// the real "mixer" module in a Lua state, on the real output stream, 64 channels busy, and a
// storm of sound:play, mixer.channel_stop and mixer.channel_fade_to from the Lua thread. The
// run (a minute, MIXER_LATENCY_SECONDS) alternates idle and storm phases of equal length, so
// both see the same machine: in an idle phase the Lua thread makes no request at all and the
// callback mixes the same busy channels. Every buffer's callback duration is timed on the wall
// clock; that is how long the callback ran, whatever made it long (work, a wait for the Lua
// thread, or the scheduler), not how late the buffer reached the device, which is not seen here.
//
// The callback is reached by wrapping Pa_OpenDefaultStream at link time (--wrap), so that the
// module runs exactly as it ships. Rows: the worst, the 99.9th percentile and the median
// wall-clock duration under the storm against the same figure of the idle phases (the ratio is
// what the storm adds; the machine's own noise is in both); then the worst and the 99.9th
// percentile of the audio thread's CPU time in the callback under the storm, which leaves out
// the time it spent waiting (for a lock, or for a core), against the buffer's budget of 256
// frames at 44100 Hz (5.8 ms).
// Run under an audio device: tests/support/with-test-env.sh --audio. With --idle every phase is
// idle: what the machine alone does to the callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <portaudio.h>
#include <time.h>
#include <unistd.h>

#include <lua.hpp>

#include "harness.h"
#include "mixer/mixer_module.h"

namespace {

constexpr double budget_ns = 256.0 / 44100.0 * 1e9;

PaStreamCallback* real_callback = nullptr;
// The phase being recorded: 0 none, 1 idle, 2 storm.
std::atomic<int> recording{0};
// Filled by the audio thread only, read once the stream has stopped.
std::vector<double> durations_ns, cpu_ns;
std::vector<unsigned char> phases;
std::atomic<size_t> recorded{0};

double thread_cpu_ns()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

int timed_callback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                   PaStreamCallbackFlags flags, void* user)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ns();
    const int result = real_callback(in, out, frames, time, flags, user);
    const double cpu_end = thread_cpu_ns();
    const auto end = std::chrono::steady_clock::now();
    const size_t n = recorded.load(std::memory_order_relaxed);
    const int phase = recording.load(std::memory_order_relaxed);
    if (phase != 0 && n < durations_ns.size()) {
        durations_ns[n] = std::chrono::duration<double, std::nano>(end - start).count();
        cpu_ns[n] = cpu_end - cpu_start;
        phases[n] = static_cast<unsigned char>(phase);
        recorded.store(n + 1, std::memory_order_release);
    }
    return result;
}

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int lua_now(lua_State* L)
{
    lua_pushnumber(L, now_seconds());
    return 1;
}

int lua_sleep(lua_State* L)
{
    usleep(static_cast<useconds_t>(luaL_checknumber(L, 1) * 1e6));
    return 0;
}

int lua_record(lua_State* L)
{
    recording.store(static_cast<int>(luaL_checkinteger(L, 1)), std::memory_order_relaxed);
    return 0;
}

// A one-second stereo WAV of noise at a quarter of full scale.
std::string write_wav()
{
    char path[] = "/tmp/mixer_latency_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mixer_latency_bench: mkstemp");
        std::exit(1);
    }
    const uint32_t frames = 44100, data_bytes = frames * 4;
    std::vector<uint8_t> file;
    auto put = [&](const void* p, size_t n) { file.insert(file.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    put("RIFF", 4), u32(36 + data_bytes), put("WAVE", 4);
    put("fmt ", 4), u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    put("data", 4), u32(data_bytes);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        x = x * 1664525u + 1013904223u;
        u16(static_cast<uint16_t>(static_cast<int16_t>((x >> 16) % 16384) - 8192));
    }
    if (write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        std::perror("mixer_latency_bench: write");
        std::exit(1);
    }
    close(fd);
    return path;
}

// The storm. Every channel loops a sound; then the time is split into phases of about 5 s,
// idle and storm in turn. In a storm phase the Lua thread runs flat out: a random channel is
// stopped and refilled or faded over up to 50 ms, or else a play is tried on the full table
// (it looks at every channel). A channel gets a stop and refill or a
// fade at most once in 6 ms: a fade waits until the audio thread has taken the channel's last
// request, and the storm is meant to hammer the channels, not to sleep in those waits.
const char* storm = R"(
local path, seconds, idle = ...
local mixer = require 'mixer'
assert(mixer.init())
local sound = assert(mixer.load_wav(path))
for i = 0, 63 do assert(sound:play(0.2, 0.2, 0) == i) end
local random, now, stop, fade = math.random, bench_now, mixer.channel_stop, mixer.channel_fade_to
math.randomseed(5)
local last = {}
for ch = 0, 63 do last[ch] = 0 end
local plays, stops, fades = 0, 0, 0
local pairs_of_phases = math.max(1, math.floor(seconds / 10 + 0.5))
local phase_seconds = seconds / (2 * pairs_of_phases)
local t = now()
for phase = 1, 2 * pairs_of_phases do
    local storming = phase % 2 == 0 and not idle
    bench_record(phase % 2 == 0 and 2 or 1)
    local finish = t + phase_seconds
    while not storming and t < finish do
        bench_sleep(0.01)
        t = now()
    end
    while t < finish do
        local ch = random(0, 63)
        if t - last[ch] > 0.006 then
            last[ch] = t
            if random(2) == 1 then
                stop(ch)
                -- 0: endless; the channels that end are refilled by the plays below
                assert(sound:play(random() * 0.3, random() * 0.3, random(0, 3)))
                stops, plays = stops + 1, plays + 1
            else
                fade(ch, random() * 0.05, random() * 0.3, random() * 0.3)
                fades = fades + 1
            end
        else
            sound:play(0.2, 0.2, 0)
            plays = plays + 1
        end
        t = now()
    end
end
bench_record(0)
assert(mixer.uninit())
return plays, stops, fades
)";

double percentile(const std::vector<double>& sorted, double p)
{
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

} // namespace

// The stream that the module opens, with the timed callback in place of its own.
extern "C" PaError __real_Pa_OpenDefaultStream(PaStream** stream, int in, int out, PaSampleFormat format,
                                               double rate, unsigned long frames, PaStreamCallback* callback,
                                               void* user);
extern "C" PaError __wrap_Pa_OpenDefaultStream(PaStream** stream, int in, int out, PaSampleFormat format,
                                               double rate, unsigned long frames, PaStreamCallback* callback,
                                               void* user)
{
    real_callback = callback;
    return __real_Pa_OpenDefaultStream(stream, in, out, format, rate, frames, timed_callback, user);
}

int main(int argc, char** argv)
{
    const bool idle = argc > 1 && std::string(argv[1]) == "--idle";
    const char* env = std::getenv("MIXER_LATENCY_SECONDS");
    const double seconds = env ? std::atof(env) : 60.0;
    durations_ns.assign(static_cast<size_t>(seconds * 44100 / 256 * 2) + 1000, 0.0);
    cpu_ns.assign(durations_ns.size(), 0.0);
    phases.assign(durations_ns.size(), 0);
    const std::string path = write_wav();

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_mixer);
    lua_setfield(L, -2, "mixer");
    lua_pop(L, 2);
    lua_register(L, "bench_now", lua_now);
    lua_register(L, "bench_record", lua_record);
    lua_register(L, "bench_sleep", lua_sleep);
    if (luaL_loadstring(L, storm) != 0) {
        std::fprintf(stderr, "mixer_latency_bench: %s\n", lua_tostring(L, -1));
        return 1;
    }
    lua_pushstring(L, path.c_str());
    lua_pushnumber(L, seconds);
    lua_pushboolean(L, idle);
    const int status = lua_pcall(L, 3, 3, 0);
    unlink(path.c_str());
    if (status != 0) {
        std::fprintf(stderr, "mixer_latency_bench: %s\n", lua_tostring(L, -1));
        return 1;
    }
    const double plays = lua_tonumber(L, -3), stops = lua_tonumber(L, -2), fades = lua_tonumber(L, -1);
    lua_close(L);

    // The stream has stopped: the audio thread is done with the durations.
    const size_t buffers = recorded.load(std::memory_order_acquire);
    if (buffers == 0) {
        std::fprintf(stderr, "mixer_latency_bench: the stream ran no buffer\n");
        return 1;
    }
    std::vector<double> wall[3], cpu[3]; // by phase: 1 idle, 2 storm
    for (size_t i = 0; i < buffers; ++i) {
        wall[phases[i]].push_back(durations_ns[i]);
        cpu[phases[i]].push_back(cpu_ns[i]);
    }
    if (wall[1].empty() || wall[2].empty()) {
        std::fprintf(stderr, "mixer_latency_bench: a phase ran no buffer\n");
        return 1;
    }
    for (int p = 1; p <= 2; ++p) {
        std::sort(wall[p].begin(), wall[p].end());
        std::sort(cpu[p].begin(), cpu[p].end());
    }
    const auto over = [](const std::vector<double>& d) {
        return static_cast<size_t>(std::count_if(d.begin(), d.end(), [](double x) { return x > budget_ns; }));
    };
    std::printf("%zu buffers in %.0f s (%zu idle, %zu %s), over budget: %zu idle, %zu %s; from Lua: %.0f plays, "
                "%.0f stops, %.0f fades\n",
                buffers, seconds, wall[1].size(), wall[2].size(), idle ? "idle too" : "storm", over(wall[1]),
                over(wall[2]), idle ? "idle too" : "storm", plays, stops, fades);
    bench::print_header();
    const std::string what = idle ? "callback, Lua idle" : "callback under storm";
    const struct {
        const char* name;
        double p;
    } wall_rows[] = {{"worst vs idle", 1.0}, {"99.9th pct vs idle", 0.999}, {"median vs idle", 0.5}};
    for (const auto& r : wall_rows) {
        const double storm_ns = percentile(wall[2], r.p), idle_ns = percentile(wall[1], r.p);
        bench::print_row((what + ", " + r.name).c_str(), storm_ns, idle_ns, storm_ns / idle_ns, "");
    }
    const struct {
        const char* name;
        double p;
    } cpu_rows[] = {{"CPU worst", 1.0}, {"CPU 99.9th pct", 0.999}};
    for (const auto& r : cpu_rows) {
        const double ns = percentile(cpu[2], r.p);
        bench::print_row((what + ", " + r.name).c_str(), ns, budget_ns, ns / budget_ns, "<= 1.00 (budget)");
    }
    return 0;
}
