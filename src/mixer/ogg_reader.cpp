// The Ogg Vorbis reader: the file is read as far as its Ogg pages go, its headers are checked
// (ogg_headers.h), and stb_vorbis decodes it packet by packet, as its stb_vorbis_decode_filename
// does, into one malloc'ed block of interleaved 16-bit samples that the record then owns. The
// samples are exactly those of stb_vorbis_decode_filename.
//
// stb_vorbis works in a memory block of ours (its stb_vorbis_alloc): it never frees anything,
// so none of its clean-up paths after a damaged header can free a pointer twice, and what it
// takes is bounded; the whole block goes at once when the file is done.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

#include "common/regular_file.h"
#include "ogg_headers.h"
#include "mixer/sound_loaders.h"
#include "mixer/stb_vorbis_api.h"

namespace mixer {

namespace {

// stb_vorbis's own record comes out of the block too; it is a few kilobytes (stb_vorbis.c
// checks that this covers it).
constexpr std::size_t decoder_record_room = 16 << 10;
// Setup tables and work buffers take 150 to 220 KiB for files of every libvorbis quality from
// -1 to 10; the block doubles when a file needs more, up to this.
constexpr std::size_t first_block = 1 << 20;
constexpr std::size_t most_decoder_memory = 64 << 20;

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

// Where the run of Ogg pages that starts the file ends. stb_vorbis reads page after page and
// stops at the first bytes that do not start one (or at the end of the data): what follows is
// never read. The walk reads the page headers alone, and stops once it passes most.
std::uint64_t pages_end(int fd, std::uint64_t most)
{
    std::uint64_t pos = 0;
    unsigned char header[27 + 255];
    while (pos <= most) {
        const std::size_t got = common::read_at(fd, pos, header, sizeof header);
        if (got < 27 || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
            return pos + std::min<std::size_t>(got, 27); // stb_vorbis stops in these bytes
        const std::size_t segments = header[26];
        if (got < 27 + segments)
            return pos + got;
        std::uint64_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += header[27 + i];
        pos += 27 + segments + body;
    }
    return pos;
}

// The file as far as stb_vorbis can read it, or false when it cannot be opened, is not a
// regular file (a device never ends, a FIFO's open waits for a writer: neither is read), or
// its pages run longer than stb_vorbis's int lengths (told from the page headers, without
// reading the pages). Throws std::bad_alloc when its bytes do not fit in memory.
bool read_file(const char* path, std::vector<unsigned char>& bytes)
{
    bool not_regular = false;
    const int fd = common::open_regular_file(path, &not_regular);
    if (fd < 0)
        return false;
    struct closer {
        int fd;
        ~closer() { close(fd); }
    } const closing{fd};
    const std::uint64_t end = pages_end(fd, INT32_MAX);
    if (end > INT32_MAX)
        return false;
    bytes.resize(static_cast<std::size_t>(end));
    bytes.resize(common::read_at(fd, 0, bytes.data(), bytes.size()));
    return true;
}

// stb_vorbis's conversion of a decoded sample to 16 bits (the float trick of its
// stb_vorbis_get_frame_short_interleaved, then its clamp), in arithmetic defined for every
// float: for the huge, infinite or NaN samples that a damaged packet decodes to, stb_vorbis's
// own int subtraction overflows. The results are the same bit for bit.
int16_t to_sample(float x)
{
    constexpr float magic = 1.5f * (1 << 8) + 0.5f / (1 << 15); // 2^23 / 2^15 steps, rounding
    constexpr int64_t addend = (int64_t{150 - 15} << 23) + (1 << 22);
    const float shifted = x + magic;
    int32_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const auto v = static_cast<uint32_t>(static_cast<int64_t>(bits) - addend); // wraps, as stb_vorbis's does
    if (v + 32768u > 65535u)
        return static_cast<int32_t>(v) < 0 ? -32768 : 32767;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Decodes every frame of an open stereo stream; nullptr when the frames would exceed the
// largest sound or memory runs out.
sound_data* decode_frames(stb_vorbis* vorbis, const char** error)
{
    // Room for the most frames a packet can give, as stb_vorbis_decode_filename keeps it.
    constexpr std::size_t headroom = 4096;
    std::size_t capacity = headroom, frames = 0;
    std::unique_ptr<int16_t, free_deleter> samples(static_cast<int16_t*>(std::malloc(capacity * 4)));
    if (!samples) {
        *error = messages::out_of_memory;
        return nullptr;
    }
    for (;;) {
        float** output = nullptr;
        const int decoded = stb_vorbis_get_frame_float(vorbis, nullptr, &output);
        if (decoded == 0)
            break;
        const std::size_t n = std::min(static_cast<std::size_t>(decoded), capacity - frames);
        int16_t* out = samples.get() + frames * 2;
        for (std::size_t j = 0; j < n; ++j) {
            out[2 * j] = to_sample(output[0][j]);
            out[2 * j + 1] = to_sample(output[1][j]);
        }
        frames += n;
        if (frames > max_ogg_frames) {
            *error = messages::ogg_failed;
            return nullptr;
        }
        if (frames + headroom > capacity) {
            capacity *= 2;
            auto* grown = static_cast<int16_t*>(std::realloc(samples.get(), capacity * 4));
            if (!grown) {
                *error = messages::out_of_memory;
                return nullptr;
            }
            samples.release();
            samples.reset(grown);
        }
    }
    // The record keeps the block for the whole run: give back the headroom.
    if (auto* fitted = static_cast<int16_t*>(std::realloc(samples.get(), frames ? frames * 4 : 1))) {
        samples.release();
        samples.reset(fitted);
    }
    sound_data* sound = adopt_sound_data(static_cast<uint32_t>(frames), samples.release());
    if (!sound)
        *error = messages::out_of_memory;
    return sound;
}

sound_data* decode(const unsigned char* bytes, std::size_t size, const vorbis_headers& headers, const char** error)
{
    std::size_t block_size = decoder_record_room + headers.comment_memory + first_block;
    const std::size_t most = decoder_record_room + headers.comment_memory + most_decoder_memory;
    for (;;) {
        if (block_size > INT32_MAX) { // stb_vorbis counts its block in an int
            *error = messages::ogg_failed;
            return nullptr;
        }
        std::unique_ptr<char, free_deleter> block(static_cast<char*>(std::malloc(block_size)));
        if (!block) {
            *error = messages::out_of_memory;
            return nullptr;
        }
        const stb_vorbis_alloc alloc{block.get(), static_cast<int>(block_size)};
        int vorbis_error = 0;
        stb_vorbis* vorbis =
            stb_vorbis_open_memory(bytes, static_cast<int>(size), &vorbis_error, &alloc);
        if (!vorbis) {
            if (vorbis_error == VORBIS_outofmem && block_size < most) {
                block_size = std::min(block_size * 2, most);
                continue;
            }
            *error = messages::ogg_failed;
            return nullptr;
        }
        if (stb_vorbis_get_info(vorbis).channels != 2) {
            stb_vorbis_close(vorbis);
            *error = messages::ogg_not_stereo;
            return nullptr;
        }
        sound_data* sound = decode_frames(vorbis, error);
        stb_vorbis_close(vorbis);
        return sound;
    }
}

} // namespace

sound_data* decode_ogg(const unsigned char* bytes, std::size_t size, const char** error)
{
    try {
        vorbis_headers headers;
        if (size > INT32_MAX || !check_vorbis_headers(bytes, size, &headers)) {
            *error = messages::ogg_failed;
            return nullptr;
        }
        return decode(bytes, size, headers, error);
    } catch (const std::bad_alloc&) {
        // No exception may reach the Lua binding's C frames.
        *error = messages::out_of_memory;
        return nullptr;
    }
}

sound_data* load_ogg(const char* path, const char** error)
{
    try {
        std::vector<unsigned char> bytes;
        if (!read_file(path, bytes)) {
            *error = messages::ogg_failed;
            return nullptr;
        }
        return decode_ogg(bytes.data(), bytes.size(), error);
    } catch (const std::bad_alloc&) {
        *error = messages::out_of_memory;
        return nullptr;
    }
}

} // namespace mixer
