// Speed of the mixer, as ratios against baselines measured in the same run:
// - the mixing of one buffer with 64 channels all fading, against a plain transcription of the
//   frame-by-frame formulas (the unit test's model, tests/unit/mixer_model.h; checked here to
//   give the very same samples), and against a loop that only sums 64 int16 streams into
//   int32 and saturates: the floor of any mixer;
// - loading a WAV file, against reading the same file into memory and writing a block of the
//   decoded size (every sound is held as 16-bit stereo): the floor of any loader;
// - loading an Ogg Vorbis file, against a bare stb_vorbis_decode_filename.
// Rounds alternate between the two sides and the median is reported, in CPU time of the
// benchmark's thread: these machines are shared and noisy.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness.h"
#include "heap_settings.h"
#include "mixer/engine.h"
#include "mixer/mix_kernels.h"
#include "mixer/sound_loaders.h"
#include "mixer/stb_vorbis_api.h"
#include "mixer_model.h"

void sum_streams(int16_t* out, const int16_t* const* streams, int count, uint32_t samples); // mixer_bench_sum.cpp

namespace {

constexpr uint32_t F = 256;
constexpr int channels = mixer::channel_count;

// --- timing ------------------------------------------------------------------------------

// CPU time of this thread: on a shared machine, time spent waiting for a core is not the
// code's.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double seconds(const std::function<void()>& f)
{
    const double start = thread_seconds();
    f();
    return thread_seconds() - start;
}

// Times `real` and `baseline` in alternating rounds, after one run of each; prints one row,
// per `units` operations.
void row(const char* name, const char* target, int rounds, double units, const std::function<void()>& real,
         const std::function<void()>& baseline)
{
    real();
    baseline();
    bench::compare(name, target, rounds, units, [&] { return seconds(real); }, [&] { return seconds(baseline); });
}

// --- cases -------------------------------------------------------------------------------

struct sound_block {
    std::vector<int16_t> samples;
    mixer::sound_data data;
};

void mixing_rows(int rounds)
{
    std::mt19937 rng(3);
    std::vector<sound_block> sounds(channels);
    for (int i = 0; i < channels; ++i) {
        // Lengths that end inside buffers, so loops restart mid-stream.
        sounds[i].samples.resize(2 * (44100 + 37 * i));
        for (auto& v : sounds[i].samples)
            v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
        sounds[i].data = {static_cast<uint32_t>(sounds[i].samples.size() / 2), sounds[i].samples.data()};
    }

    // Both mixers get the same requests: 64 endless plays, then a fade of several minutes on
    // each, so that every channel fades in every timed buffer.
    auto* engine = new mixer::engine;
    auto* plain = new mixer_model::model;
    std::vector<int16_t> out_engine(2 * F), out_plain(2 * F);
    for (int i = 0; i < channels; ++i) {
        const mixer::stereo_volume v{0.2f + 0.01f * i, 0.9f - 0.01f * i};
        engine->play(&sounds[i].data, v, 0);
        plain->play(&sounds[i].data, v, 0);
    }
    engine->mix(out_engine.data(), F);
    plain->mix(out_plain.data(), F);
    for (int i = 0; i < channels; ++i) {
        const int32_t frames = 300 * 44100 + 13 * i;
        const mixer::stereo_volume v{0.9f - 0.013f * i, 0.05f + 0.011f * i};
        engine->fade_to(i, frames, v, std::chrono::seconds(0));
        plain->ch[i].request = v;
        plain->ch[i].request_frames = frames;
    }

    // Every sample identical, before any timing.
    for (int buffer = 0; buffer < 400; ++buffer) {
        engine->mix(out_engine.data(), F);
        plain->mix(out_plain.data(), F);
        if (out_engine != out_plain) {
            std::fprintf(stderr, "mixer_bench: the engine and the plain transcription differ in buffer %d\n", buffer);
            std::exit(1);
        }
    }

    const int buffers = 200;
    const double channel_frames = double(buffers) * F * channels;
    auto run_engine = [&] {
        for (int i = 0; i < buffers; ++i)
            engine->mix(out_engine.data(), F);
    };
    auto run_plain = [&] {
        for (int i = 0; i < buffers; ++i)
            plain->mix(out_plain.data(), F);
    };
    // The floor: the same 64 streams summed with no volume at all.
    std::vector<const int16_t*> streams(channels);
    uint32_t offset = 0;
    auto run_sum = [&] {
        for (int i = 0; i < buffers; ++i) {
            for (int c = 0; c < channels; ++c)
                streams[c] = sounds[c].samples.data() + 2 * offset;
            sum_streams(out_plain.data(), streams.data(), channels, 2 * F);
            offset = (offset + F) % (44100 - F);
        }
    };
    row("mix 64 fading channels vs plain formulas", "<= 0.50, <= 2.5 ns", rounds, channel_frames, run_engine, run_plain);
    row("mix 64 fading channels vs bare int16 sum", "", rounds, channel_frames, run_engine, run_sum);
    delete engine;
    delete plain;
}

std::string write_temp_wav(const char* name, uint16_t channels_in_file, uint16_t bits, uint32_t frames)
{
    const std::string path = "/tmp/mixer_bench_" + std::to_string(getpid()) + "_" + name;
    const uint32_t data = frames * channels_in_file * bits / 8;
    std::vector<unsigned char> file(44 + data);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memcpy(&file[0], "RIFF", 4);
    put(4, 36 + data, 4);
    std::memcpy(&file[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, channels_in_file, 2);
    put(24, 44100, 4);
    put(28, 44100 * channels_in_file * bits / 8, 4);
    put(32, channels_in_file * bits / 8, 2);
    put(34, bits, 2);
    std::memcpy(&file[36], "data", 4);
    put(40, data, 4);
    std::mt19937 rng(5);
    for (size_t i = 44; i < file.size(); ++i)
        file[i] = static_cast<unsigned char>(rng());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

// The floor of any loader: one block of decoded_bytes (or of the file, if larger), the whole
// file read into its end, then every byte the read did not cover written (with a byte that is
// not 0, so that the compiler cannot make the pair a calloc of untouched pages): each byte of
// the block is written once. One block, as the loader takes: two would change glibc's heap
// trimming, and with it the page faults of both sides.
void read_file_and_write_decoded(const std::string& path, size_t decoded_bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const size_t size = static_cast<size_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    const size_t block_bytes = std::max(size, decoded_bytes);
    auto* block = static_cast<unsigned char*>(std::malloc(block_bytes));
    if (std::fread(block + block_bytes - size, 1, size, f) != size)
        std::exit(1);
    std::fclose(f);
    std::memset(block, 0x55, block_bytes - size);
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
}

void loading_rows(int rounds)
{
    struct {
        const char* name;
        const char* file;
        uint16_t channels, bits;
    } layouts[] = {
        {"load_wav 16-bit stereo 10 s vs read+output", "16s.wav", 2, 16},
        {"load_wav 8-bit mono 10 s vs read+output", "8m.wav", 1, 8},
    };
    const uint32_t frames = 441000;
    for (auto& l : layouts) {
        const std::string path = write_temp_wav(l.file, l.channels, l.bits, frames);
        auto load = [&] {
            const char* error = nullptr;
            mixer::sound_data* s = mixer::load_wav(path.c_str(), &error);
            if (!s)
                std::exit(1);
            mixer::delete_sound_data(s);
        };
        row(l.name, "<= 2.00", rounds, 1, load, [&] { read_file_and_write_decoded(path, size_t{frames} * 4); });
        std::remove(path.c_str());
    }

    const std::string ogg = MIXER_FIXTURES "/stereo.ogg";
    auto load = [&] {
        for (int i = 0; i < 10; ++i) {
            const char* error = nullptr;
            mixer::sound_data* s = mixer::load_ogg(ogg.c_str(), &error);
            if (!s)
                std::exit(1);
            mixer::delete_sound_data(s);
        }
    };
    auto bare = [&] {
        for (int i = 0; i < 10; ++i) {
            int ch = 0, rate = 0;
            short* out = nullptr;
            if (stb_vorbis_decode_filename(ogg.c_str(), &ch, &rate, &out) < 0)
                std::exit(1);
            std::free(out);
        }
    };
    row("load_ogg vs stb_vorbis_decode_filename", "<= 1.10", rounds, 10, load, bare);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    host::keep_heap_for_reuse(); // as the executable runs
    bench::print_header();
    std::printf("(mixing rows: ns per channel-frame; AVX2 %s)\n", mixer::kernels::uses_avx2() ? "on" : "off");
    mixing_rows(rounds);
    loading_rows(rounds);
    return 0;
}
