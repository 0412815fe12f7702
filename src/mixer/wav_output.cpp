#include "mixer/wav_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "run_control/frame_events.h"

namespace mixer::wav_output {
namespace {

constexpr uint32_t header_bytes = 44;
constexpr uint32_t bytes_per_frame = 4; // stereo, signed 16-bit
// A RIFF size field holds 32 bits: the file stops growing a little before that.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFu - header_bytes - max_buffer_frames * bytes_per_frame;

struct output {
    engine* mix_engine = nullptr;
    int fd = -1;
    int fps = 0;
    uint64_t data_bytes = 0;
    long game_frames = 0;
    bool reported = false;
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

void report(const char* what)
{
    if (out.reported)
        return;
    out.reported = true;
    std::fprintf(stderr, "minlua: MINLUA_AUDIO_OUT: %s; the game goes on without it\n", what);
}

bool write_all(int fd, const void* data, size_t size, off_t at)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd, p, size, at);
        if (n <= 0)
            return false;
        p += n;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The header with the sizes of what has been written so far, so that the file is a valid
// WAV file after every write, also when the process is ended abruptly.
bool write_header()
{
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
    return write_all(out.fd, h, sizeof h, 0);
}

// Mixes `frames` frames and appends them to the file.
void produce(uint32_t frames)
{
    int16_t buffer[2 * max_buffer_frames];
    while (frames > 0) {
        const uint32_t n = frames < max_buffer_frames ? frames : max_buffer_frames;
        out.mix_engine->mix(buffer, n);
        frames -= n;
        if (out.fd < 0)
            continue;
        const size_t bytes = n * bytes_per_frame;
        if (out.data_bytes + bytes > max_data_bytes) {
            report("the WAV file reached its size limit of 4 GiB");
            close(out.fd);
            out.fd = -1;
            continue;
        }
        if (!write_all(out.fd, buffer, bytes, static_cast<off_t>(header_bytes + out.data_bytes))) {
            report("can't write the WAV file");
            close(out.fd);
            out.fd = -1;
            continue;
        }
        out.data_bytes += bytes;
    }
    if (out.fd >= 0 && !write_header())
        report("can't write the WAV file");
}

// The game's frame: its share of audio is mixed and written before the game goes on.
void on_frame(void*)
{
    std::unique_lock lock(out.frame_lock);
    out.frames_asked = frames_for_game_frame(out.game_frames++, out.fps);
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

// Real-time pacing: one buffer each 256/44100 s of the monotonic clock.
void pace()
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(static_cast<double>(max_buffer_frames) / frames_per_second));
    auto next = clock::now();
    while (!out.stopping.load(std::memory_order_acquire)) {
        produce(max_buffer_frames);
        next += period;
        std::this_thread::sleep_until(next);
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
    out.fps = fps;
    out.data_bytes = 0;
    out.game_frames = 0;
    out.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0 || !write_header()) {
        report(("can't write '" + path + "': " + std::strerror(errno)).c_str());
        if (out.fd >= 0)
            close(out.fd);
        out.fd = -1;
    }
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
    if (fps > 0)
        run_control::add_frame_listener(on_frame, nullptr);
}

void stop()
{
    if (!out.active)
        return;
    if (out.fps > 0)
        run_control::remove_frame_listener(on_frame, nullptr);
    {
        std::lock_guard lock(out.frame_lock);
        out.stopping.store(true, std::memory_order_release);
        out.frame_changed.notify_all();
    }
    pthread_join(out.worker, nullptr);
    if (out.fd >= 0)
        close(out.fd);
    out.fd = -1;
    out.active = false;
}

bool running()
{
    return out.active;
}

} // namespace mixer::wav_output
