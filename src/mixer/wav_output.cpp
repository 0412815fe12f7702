#include "mixer/wav_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "common/file_writing.h"
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_control/frame_events.h"

namespace mixer::wav_output {
namespace {

constexpr uint32_t header_bytes = 44;
constexpr uint32_t bytes_per_frame = 4; // stereo, signed 16-bit
// A RIFF size field holds 32 bits: the file stops growing a little before that.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFu - header_bytes - max_buffer_frames * bytes_per_frame;

using steady = std::chrono::steady_clock;

// One buffer of real time: the pacing thread mixes one each 256/44100 s.
const steady::duration buffer_period = std::chrono::duration_cast<steady::duration>(
    std::chrono::duration<double>(static_cast<double>(max_buffer_frames) / frames_per_second));

struct output {
    // The file, made by the first start and kept until the end of the run, also while the
    // mixer is uninitialised, so that it holds the whole run's sound.
    std::string path;
    bool has_file = false; // path and fps taken (the file itself may have failed)
    int fd = -1;
    int fps = 0;
    uint64_t data_bytes = 0;
    bool reported = false;
    bool listening = false;        // on the fixed clock: on_frame counts every game frame
    long game_frames = 0;          // game frames shown since the file began
    uint64_t silence_owed = 0;     // frames of the game frames shown while stopped
    steady::time_point paced_until; // in real time: where the audio written so far ends

    engine* mix_engine = nullptr;
    // The output's own thread, the engine's only audio-side caller: in real time it mixes a
    // buffer every 256/44100 s; on game frames it mixes what each frame asks for and takes
    // the requests in between.
    pthread_t worker{}; // pthreads, not std::thread: see run_control's frame_events.cpp
    std::atomic<bool> stopping{false};
    bool active = false;

    std::mutex frame_lock;
    std::condition_variable frame_changed;
    uint32_t frames_asked = 0; // by the game's last frame, not yet mixed
};

output out;

void put_le(uint8_t* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void report(const std::string& what)
{
    if (out.reported)
        return;
    out.reported = true;
    std::fprintf(stderr, "minlua: MINLUA_AUDIO_OUT: %s; the game goes on without it\n", what.c_str());
}

// Reports the failure (errno) of a step on the file, and writes no more to it.
void give_up(int error)
{
    report("can't write '" + out.path + "': " + std::strerror(error));
    if (out.fd >= 0)
        close(out.fd);
    out.fd = -1;
}

bool write_all(int fd, const void* data, size_t size, off_t at)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const long long n = common::write_at(fd, p, size, static_cast<std::uint64_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The header with the sizes of what has been written so far, so that the file is a valid
// WAV file after every write, also when the process is ended abruptly.
void write_header()
{
    if (out.fd < 0)
        return;
    uint8_t h[header_bytes];
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, static_cast<uint32_t>(36 + out.data_bytes), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2); // integer PCM
    put_le(h + 22, 2, 2);
    put_le(h + 24, frames_per_second, 4);
    put_le(h + 28, frames_per_second * bytes_per_frame, 4);
    put_le(h + 32, bytes_per_frame, 2);
    put_le(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, static_cast<uint32_t>(out.data_bytes), 4);
    if (!write_all(out.fd, h, sizeof h, 0))
        give_up(errno);
}

// Appends n frames (at most a buffer) to the file; the header follows in write_header.
void append(const int16_t* samples, uint32_t n)
{
    if (out.fd < 0)
        return;
    const size_t bytes = n * bytes_per_frame;
    if (out.data_bytes + bytes > max_data_bytes) {
        report("the WAV file reached its size limit of 4 GiB");
        close(out.fd);
        out.fd = -1;
        return;
    }
    if (!write_all(out.fd, samples, bytes, static_cast<off_t>(header_bytes + out.data_bytes))) {
        give_up(errno);
        return;
    }
    out.data_bytes += bytes;
}

// Mixes `frames` frames and appends them to the file.
void produce(uint32_t frames)
{
    int16_t buffer[2 * max_buffer_frames];
    while (frames > 0) {
        const uint32_t n = frames < max_buffer_frames ? frames : max_buffer_frames;
        out.mix_engine->mix(buffer, n);
        frames -= n;
        append(buffer, n);
    }
    write_header();
}

// The time the mixer was uninitialised, as silence: nothing played then.
void write_silence(uint64_t frames)
{
    static const int16_t zeros[2 * max_buffer_frames] = {};
    for (; frames > 0 && out.fd >= 0; frames -= std::min<uint64_t>(frames, max_buffer_frames))
        append(zeros, static_cast<uint32_t>(std::min<uint64_t>(frames, max_buffer_frames)));
    write_header();
}

// The game's frame: its share of audio is mixed and written before the game goes on. While the
// mixer is uninitialised it is owed as silence, written if the mixer starts again, so that
// later sound stays at its frame.
void on_frame(void*)
{
    std::unique_lock lock(out.frame_lock);
    const uint32_t frames = frames_for_game_frame(out.game_frames++, out.fps);
    if (!out.active) {
        out.silence_owed += frames;
        return;
    }
    out.frames_asked = frames;
    out.frame_changed.notify_all();
    out.frame_changed.wait(lock, [] { return out.frames_asked == 0; });
}

// Between game frames nothing is mixed, but requests are taken at once: the result is the
// same as if the next frame's mix took them, since taking them depends only on their order.
void serve_game_frames()
{
    std::unique_lock lock(out.frame_lock);
    while (!out.stopping.load(std::memory_order_acquire)) {
        if (out.frames_asked == 0) {
            out.frame_changed.wait_for(lock, std::chrono::microseconds(500));
            if (out.frames_asked == 0) {
                lock.unlock();
                out.mix_engine->take_requests();
                lock.lock();
            }
            continue;
        }
        const uint32_t frames = out.frames_asked;
        lock.unlock();
        produce(frames);
        lock.lock();
        out.frames_asked = 0;
        out.frame_changed.notify_all();
    }
}

// Real-time pacing: one buffer each 256/44100 s of the monotonic clock, the buffer that
// covers [paced_until, paced_until + period) mixed at paced_until.
void pace()
{
    std::this_thread::sleep_until(out.paced_until);
    while (!out.stopping.load(std::memory_order_acquire)) {
        produce(max_buffer_frames);
        out.paced_until += buffer_period;
        std::this_thread::sleep_until(out.paced_until);
    }
}

void stop_listening()
{
    if (out.listening)
        run_control::remove_frame_listener(on_frame, nullptr);
    out.listening = false;
}

// Ends the file: closed, and a failure of the close (where some file systems report a failed
// write) reported.
void close_file()
{
    stop_listening();
    if (out.fd >= 0 && close(out.fd) != 0)
        give_up(errno);
    out.fd = -1;
}

void open_file(const std::string& path, int fps)
{
    close_file();
    out.path = path;
    out.has_file = true;
    out.fps = fps;
    out.data_bytes = 0;
    out.reported = false;
    out.game_frames = 0;
    out.silence_owed = 0;
    out.paced_until = steady::now();
    out.fd = common::create_for_writing(path.c_str());
    if (out.fd < 0)
        give_up(errno);
    write_header();
}

// The file goes on where it stopped: the time in between is silence.
void resume_file()
{
    if (out.fps > 0) {
        write_silence(out.silence_owed);
        out.silence_owed = 0;
        return;
    }
    const steady::time_point now = steady::now();
    if (now > out.paced_until) {
        const auto buffers = static_cast<uint64_t>((now - out.paced_until) / buffer_period);
        write_silence(buffers * max_buffer_frames);
        out.paced_until += buffers * buffer_period;
    }
}

} // namespace

uint32_t frames_for_game_frame(long frame, int fps)
{
    const auto before = static_cast<uint64_t>(frame) * frames_per_second / static_cast<uint64_t>(fps);
    const auto after = static_cast<uint64_t>(frame + 1) * frames_per_second / static_cast<uint64_t>(fps);
    return static_cast<uint32_t>(after - before);
}

void start(engine& e, const std::string& path, int fps)
{
    if (out.active)
        return;
    out.mix_engine = &e;
    if (out.has_file && out.path == path && out.fps == fps)
        resume_file();
    else
        open_file(path, fps);
    out.active = true;
    out.stopping.store(false, std::memory_order_release);
    out.frames_asked = 0;
    void* (*worker)(void*) = fps > 0 ? +[](void*) -> void* { serve_game_frames(); return nullptr; }
                                     : +[](void*) -> void* { pace(); return nullptr; };
    if (pthread_create(&out.worker, nullptr, worker, nullptr) != 0) {
        report("can't start its thread");
        if (out.fd >= 0)
            close(out.fd);
        out.fd = -1;
        out.active = false;
        return;
    }
    if (fps > 0 && !out.listening)
        out.listening = run_control::add_frame_listener(on_frame, nullptr);
}

void stop()
{
    if (!out.active)
        return;
    {
        std::lock_guard lock(out.frame_lock);
        out.stopping.store(true, std::memory_order_release);
        out.frame_changed.notify_all();
    }
    pthread_join(out.worker, nullptr);
    std::lock_guard lock(out.frame_lock);
    out.active = false;
}

void end_of_run(const std::string& path)
{
    if (!out.has_file || out.path != path) {
        // A device (run-headless.sh's /dev/null) would have kept nothing anyway.
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            std::fprintf(stderr, "minlua: MINLUA_AUDIO_OUT: the game never called mixer.init(), so nothing was "
                                 "written to '%s'\n", path.c_str());
        return;
    }
    stop();
    close_file();
}

bool running()
{
    return out.active;
}

} // namespace mixer::wav_output
