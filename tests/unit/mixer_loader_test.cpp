// Loading WAV and Ogg Vorbis files into 16-bit stereo frames: every refusal with its message,
// the sample conversions, and files that claim more than they hold.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mixer/sound_loaders.h"
#include "mixer/stb_vorbis_api.h"

namespace {

namespace msg = mixer::messages;
using bytes = std::vector<unsigned char>;

void put16(bytes& b, uint32_t v)
{
    b.push_back(v & 0xff);
    b.push_back(v >> 8 & 0xff);
}

void put32(bytes& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// Appends one byte at a time: GCC 12 warns, wrongly, about vector::insert of byte ranges.
void append(bytes& b, const bytes& more)
{
    for (unsigned char c : more)
        b.push_back(c);
}

void put_id(bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(id[i]));
}

// The fields of a canonical 44-byte header, each of which a case can spoil.
struct header {
    const char* riff = "RIFF";
    const char* wave = "WAVE";
    const char* fmt = "fmt ";
    uint32_t fmt_size = 16;
    uint32_t tag = 1;
    uint32_t channels = 2;
    uint32_t rate = 44100;
    uint32_t bits = 16;
    const char* data = "data";
    uint32_t data_size = 0;
    bytes extra_after_fmt; // a chunk between "fmt " and "data"
};

bytes wav(const header& h, const bytes& samples)
{
    bytes b;
    put_id(b, h.riff);
    put32(b, 36 + uint32_t(samples.size()));
    put_id(b, h.wave);
    put_id(b, h.fmt);
    put32(b, h.fmt_size);
    put16(b, h.tag);
    put16(b, h.channels);
    put32(b, h.rate);
    put32(b, h.rate * h.channels * h.bits / 8);
    put16(b, h.channels * h.bits / 8);
    put16(b, h.bits);
    append(b, h.extra_after_fmt);
    put_id(b, h.data);
    put32(b, h.data_size);
    append(b, samples);
    return b;
}

class MixerLoader : public ::testing::Test {
protected:
    std::string path = ::testing::TempDir() + "mixer_loader_test_" + std::to_string(getpid()) + ".wav";
    void TearDown() override { std::remove(path.c_str()); }

    mixer::sound_data* load(const bytes& file, const char** error)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!file.empty())
            std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        *error = nullptr;
        return mixer::load_wav(path.c_str(), error);
    }

    std::string error_of(const bytes& file)
    {
        const char* error = nullptr;
        mixer::sound_data* s = load(file, &error);
        if (s) {
            mixer::delete_sound_data(s);
            return "loaded";
        }
        return error;
    }

    std::vector<int16_t> samples_of(const bytes& file)
    {
        const char* error = nullptr;
        mixer::sound_data* s = load(file, &error);
        EXPECT_TRUE(s) << error;
        if (!s)
            return {};
        std::vector<int16_t> out(s->samples, s->samples + 2 * size_t(s->frames));
        mixer::delete_sound_data(s);
        return out;
    }
};

bytes with(const bytes& b, size_t at, unsigned char v)
{
    bytes c(b);
    c[at] = v;
    return c;
}

TEST_F(MixerLoader, RefusesEveryMalformedHeaderWithItsMessage)
{
    const bytes good = wav(header{}, {});
    bytes list_chunk;
    put_id(list_chunk, "LIST");
    put32(list_chunk, 4);
    put_id(list_chunk, "INFO");
    bytes fact_first; // a chunk before "fmt "
    put_id(fact_first, "RIFF");
    put32(fact_first, 0);
    put_id(fact_first, "WAVE");
    put_id(fact_first, "fact");
    put32(fact_first, 4);
    put32(fact_first, 0);
    const bytes pcm_fmt18 = [] { header h; h.fmt_size = 18; return wav(h, {}); }();

    struct {
        const char* name;
        bytes file;
        const char* message;
    } cases[] = {
        {"empty file", {}, msg::no_riff},
        {"three bytes", bytes(good.begin(), good.begin() + 3), msg::no_riff},
        {"RIFX", with(good, 3, 'X'), msg::no_riff},
        {"cut after RIFF size", bytes(good.begin(), good.begin() + 10), msg::no_wave},
        {"AVI form", with(good, 8, 'A'), msg::no_wave},
        {"chunk before fmt", fact_first, msg::no_fmt},
        {"FMT in capitals", with(good, 12, 'F'), msg::no_fmt},
        {"cut after fmt id", bytes(good.begin(), good.begin() + 16), msg::bad_fmt_size},
        {"fmt of 18 bytes", pcm_fmt18, msg::bad_fmt_size},
        {"fmt of 40 bytes", [] { header h; h.fmt_size = 40; return wav(h, {}); }(), msg::bad_fmt_size},
        {"float samples", [] { header h; h.tag = 3; return wav(h, {}); }(), msg::bad_compression},
        {"extensible", [] { header h; h.tag = 0xfffe; return wav(h, {}); }(), msg::bad_compression},
        {"no channels", [] { header h; h.channels = 0; return wav(h, {}); }(), msg::bad_channels},
        {"six channels", [] { header h; h.channels = 6; return wav(h, {}); }(), msg::bad_channels},
        {"22050 Hz", [] { header h; h.rate = 22050; return wav(h, {}); }(), msg::bad_rate},
        {"48000 Hz", [] { header h; h.rate = 48000; return wav(h, {}); }(), msg::bad_rate},
        {"cut in the rate", bytes(good.begin(), good.begin() + 25), msg::bad_rate},
        {"24 bits", [] { header h; h.bits = 24; return wav(h, {}); }(), msg::bad_bits},
        {"cut before the bits", bytes(good.begin(), good.begin() + 34), msg::bad_bits},
        {"list chunk before data", [&] { header h; h.extra_after_fmt = list_chunk; return wav(h, {}); }(), msg::no_data},
        {"cut in the data id", bytes(good.begin(), good.begin() + 39), msg::no_data},
        // Checked in file order: the first bad field decides.
        {"bad rate and bits", [] { header h; h.rate = 8000; h.bits = 12; return wav(h, {}); }(), msg::bad_rate},
        {"cut in the data size", bytes(good.begin(), good.begin() + 42), "loaded"}, // size reads as 0
        {"one byte short", [] { header h; h.data_size = 8; return wav(h, bytes(7, 0)); }(), msg::short_data},
        {"4 GB claimed", [] { header h; h.data_size = 0xfffffffc; return wav(h, bytes(64, 0)); }(), msg::short_data},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.message, error_of(c.file)) << c.name;
}

TEST_F(MixerLoader, MissingFileIsNotFound)
{
    const char* error = nullptr;
    EXPECT_EQ(nullptr, mixer::load_wav("/nonexistent/none.wav", &error));
    EXPECT_STREQ(msg::file_not_found, error);
    EXPECT_EQ(nullptr, mixer::load_ogg("/nonexistent/none.ogg", &error));
    EXPECT_STREQ(msg::ogg_failed, error);
}

TEST_F(MixerLoader, ConvertsEveryLayoutToSixteenBitStereo)
{
    header h8m;
    h8m.channels = 1;
    h8m.bits = 8;
    h8m.data_size = 4;
    EXPECT_EQ((std::vector<int16_t>{-32768, -32768, 0, 0, 32512, 32512, -256, -256}),
              samples_of(wav(h8m, {0, 128, 255, 127})));

    header h8s = h8m;
    h8s.channels = 2;
    EXPECT_EQ((std::vector<int16_t>{-32768, 0, 32512, -256}), samples_of(wav(h8s, {0, 128, 255, 127})));

    header h16m;
    h16m.channels = 1;
    h16m.data_size = 6;
    EXPECT_EQ((std::vector<int16_t>{1, 1, -2, -2, 32767, 32767}), samples_of(wav(h16m, {1, 0, 0xfe, 0xff, 0xff, 0x7f})));

    header h16s;
    h16s.data_size = 8;
    // A pad byte and a further chunk after the data are never read.
    EXPECT_EQ((std::vector<int16_t>{1, -1, -32768, 300}),
              samples_of(wav(h16s, {1, 0, 0xff, 0xff, 0, 0x80, 0x2c, 0x01, 0, 'L', 'I', 'S', 'T'})));

    // A trailing partial frame is not read: 7 bytes of 16-bit stereo are one frame.
    header partial;
    partial.data_size = 7;
    EXPECT_EQ((std::vector<int16_t>{5, 6}), samples_of(wav(partial, {5, 0, 6, 0, 9, 9, 9})));

    header empty;
    EXPECT_TRUE(samples_of(wav(empty, {})).empty());
}

TEST_F(MixerLoader, LargeMonoFileWidensInPlace)
{
    header h;
    h.channels = 1;
    h.data_size = 2 * 100000;
    bytes data;
    for (int i = 0; i < 100000; ++i)
        put16(data, uint16_t(i * 7));
    auto s = samples_of(wav(h, data));
    ASSERT_EQ(200000u, s.size());
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(int16_t(i * 7), s[2 * i]) << i;
        ASSERT_EQ(int16_t(i * 7), s[2 * i + 1]) << i;
    }
}

// A stream without a size (a pipe) is read as its bytes arrive; a header that lies about the
// data must not make the reader allocate what it claims.
TEST_F(MixerLoader, ReadsPipesWithoutTrustingTheClaimedSize)
{
    for (bool lie : {false, true}) {
        header h;
        h.data_size = lie ? 0xfffffffc : 12;
        const bytes file = wav(h, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        std::thread writer([&] {
            [[maybe_unused]] auto written = write(fds[1], file.data(), file.size());
            close(fds[1]);
        });
        std::FILE* f = fdopen(fds[0], "rb");
        const char* error = nullptr;
        mixer::sound_data* s = mixer::read_wav(f, &error);
        std::fclose(f);
        writer.join();
        if (lie) {
            EXPECT_EQ(nullptr, s);
            EXPECT_STREQ(msg::short_data, error);
        } else {
            ASSERT_TRUE(s);
            EXPECT_EQ(3u, s->frames);
            EXPECT_EQ(6, s->samples[5]);
            mixer::delete_sound_data(s);
        }
    }
}

TEST_F(MixerLoader, OggFilesDecodeAsStbVorbisDoes)
{
    const std::string dir = MIXER_FIXTURES;
    for (const char* name : {"stereo.ogg", "stereo-22050.ogg"}) {
        const std::string file = dir + "/" + name;
        int channels = 0, rate = 0;
        short* expected = nullptr;
        const int frames = stb_vorbis_decode_filename(file.c_str(), &channels, &rate, &expected);
        ASSERT_GT(frames, 1000) << name;
        const char* error = nullptr;
        mixer::sound_data* s = mixer::load_ogg(file.c_str(), &error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(uint32_t(frames), s->frames);
        EXPECT_EQ(0, std::memcmp(expected, s->samples, size_t(frames) * 4));
        std::free(expected);
        mixer::delete_sound_data(s);
    }

    const char* error = nullptr;
    EXPECT_EQ(nullptr, mixer::load_ogg((dir + "/mono.ogg").c_str(), &error));
    EXPECT_STREQ(msg::ogg_not_stereo, error);

    // A WAV file, and an Ogg file cut inside its headers, are not Ogg Vorbis.
    header h;
    EXPECT_EQ("loaded", error_of(wav(h, {})));
    EXPECT_EQ(nullptr, mixer::load_ogg(path.c_str(), &error));
    EXPECT_STREQ(msg::ogg_failed, error);
    std::FILE* in = std::fopen((dir + "/stereo.ogg").c_str(), "rb");
    bytes head(200);
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::fclose(in);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), out);
    std::fclose(out);
    EXPECT_EQ(nullptr, mixer::load_ogg(path.c_str(), &error));
    EXPECT_STREQ(msg::ogg_failed, error);
}

// An Ogg file is read as far as its pages go: bytes after them (here zeros, to 3 GiB, past what
// stb_vorbis takes) are never read.
TEST_F(MixerLoader, OggFilesAreReadOnlyAsFarAsTheirPages)
{
    std::FILE* in = std::fopen(MIXER_FIXTURES "/stereo.ogg", "rb");
    ASSERT_NE(nullptr, in);
    bytes ogg(1 << 20);
    ogg.resize(std::fread(ogg.data(), 1, ogg.size(), in));
    std::fclose(in);
    const char* error = nullptr;
    mixer::sound_data* alone = mixer::decode_ogg(ogg.data(), ogg.size(), &error);
    ASSERT_TRUE(alone) << error;

    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(ogg.data(), 1, ogg.size(), out);
    std::fclose(out);
    ASSERT_EQ(0, truncate(path.c_str(), 3L << 30));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    mixer::sound_data* followed = mixer::load_ogg(path.c_str(), &error);
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(followed) << error;
    EXPECT_EQ(alone->frames, followed->frames);
    EXPECT_EQ(0, std::memcmp(alone->samples, followed->samples, size_t{alone->frames} * 4));
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes of peak memory more";
    mixer::delete_sound_data(alone);
    mixer::delete_sound_data(followed);
}

// A name that is not a regular file holds no loader up: the Ogg reader reads none (a device
// never ends, a FIFO's open waits for a writer), and the WAV reader, which reads pipes, opens a
// FIFO without waiting, so that one without a writer reads as empty.
TEST_F(MixerLoader, NoLoaderWaitsOnADeviceOrFifo)
{
    const char* error = nullptr;
    const std::string folder = path + ".d", zero = folder + "/zero.ogg", fifo = folder + "/fifo.ogg";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, symlink("/dev/zero", zero.c_str()));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& name : {zero, fifo, folder}) {
        error = nullptr;
        EXPECT_EQ(nullptr, mixer::load_ogg(name.c_str(), &error)) << name;
        EXPECT_STREQ(msg::ogg_failed, error) << name;
    }
    error = nullptr;
    EXPECT_EQ(nullptr, mixer::load_wav(fifo.c_str(), &error));
    EXPECT_STREQ(msg::no_riff, error);
    unlink(zero.c_str());
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

// Damaged headers that stb_vorbis could not survive on its own (a null pointer freed while it
// cleans up, writes past its blocks) fail as decoding errors, and quickly.
TEST_F(MixerLoader, OggFilesWithDamagedHeadersFailAsDecodingErrors)
{
    std::FILE* in = std::fopen(MIXER_FIXTURES "/stereo.ogg", "rb");
    ASSERT_NE(nullptr, in);
    bytes ogg(1 << 16);
    ogg.resize(std::fread(ogg.data(), 1, ogg.size(), in));
    std::fclose(in);
    // The comment header of the fixture (96 bytes from 0x66): the vendor length at 0x6d (52),
    // the comment count at 0xa5 (1), the comment's length at 0xa9 (24).
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"2^28 comments", 0xa5, 0x10000000},
        {"2^31 - 1 comments", 0xa5, 0x7fffffff},
        {"a few comments more than the packet holds", 0xa5, 4},
        {"a vendor string of 2^31 - 1 bytes", 0x6d, 0x7fffffff},
        {"a vendor string one byte past the packet", 0x6d, 86},
        {"a comment of 4 GiB", 0xa9, 0xffffffff},
    };
    for (const auto& c : cases) {
        bytes damaged = ogg;
        for (int i = 0; i < 4; ++i)
            damaged[c.at + i] = static_cast<unsigned char>(c.value >> (8 * i));
        const char* error = nullptr;
        EXPECT_EQ(nullptr, mixer::decode_ogg(damaged.data(), damaged.size(), &error)) << c.name;
        EXPECT_STREQ(msg::ogg_failed, error) << c.name;
    }

    // Cut anywhere, the file loads (cut in its audio) or fails as a decoding error.
    for (size_t length = 0; length < ogg.size(); length += 7) {
        const char* error = nullptr;
        mixer::sound_data* s = mixer::decode_ogg(ogg.data(), length, &error);
        if (!s) {
            EXPECT_STREQ(msg::ogg_failed, error) << length;
        }
        mixer::delete_sound_data(s);
    }
}

} // namespace
