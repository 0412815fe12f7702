// The WAV reader. The format is read strictly in place, with no search for chunks: the 44-byte
// header is read at once and its fields checked in file order, then the samples are read in one
// block into the record and widened there, from the front, into 16-bit stereo frames.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <bit>
#include <cstdlib>
#include <cstring>

#include "mixer/sound_loaders.h"

namespace mixer {
namespace {

constexpr size_t header_size = 44;

// Little-endian fields of the header. Bytes past the end of the file read as 0, as a
// byte-by-byte reader that yields 0 at the end of the file would see them.
uint32_t u16_at(const unsigned char* h, size_t at)
{
    return h[at] | h[at + 1] << 8;
}

uint32_t u32_at(const unsigned char* h, size_t at)
{
    return u16_at(h, at) | u16_at(h, at + 2) << 16;
}

// A chunk id counts only if all four of its bytes were in the file.
bool id_at(const unsigned char* h, size_t available, size_t at, const char* id)
{
    return available >= at + 4 && std::memcmp(h + at, id, 4) == 0;
}

// Bytes left in the file from the stream's position, or -1 when the stream has no such size
// (a pipe or a device).
long long bytes_left(std::FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const long at = std::ftell(file);
    return at < 0 ? -1 : static_cast<long long>(info.st_size) - at;
}

// Reads exactly `bytes` bytes; false when the stream ends or fails first.
bool read_all(std::FILE* file, void* to, size_t bytes)
{
    return std::fread(to, 1, bytes, file) == bytes;
}

// Reads `bytes` bytes from a stream whose length isn't known into a block that grows with
// what actually arrives, so a header that lies costs no more than the file holds.
unsigned char* read_unsized(std::FILE* file, size_t bytes)
{
    size_t have = 0, capacity = 0;
    unsigned char* block = nullptr;
    while (have < bytes) {
        if (have == capacity) {
            const size_t grown = capacity ? capacity * 2 : 65536;
            capacity = grown < bytes ? grown : bytes;
            auto* bigger = static_cast<unsigned char*>(std::realloc(block, capacity));
            if (!bigger)
                break;
            block = bigger;
        }
        const size_t got = std::fread(block + have, 1, capacity - have, file);
        if (got == 0)
            break;
        have += got;
    }
    if (have < bytes) {
        std::free(block);
        return nullptr;
    }
    return block;
}

// Widens `count` frames of raw samples into 16-bit stereo, from a block that doesn't overlap.
// 8-bit samples are unsigned with 128 as silence: b becomes (b - 128) * 256.
template <uint32_t channels, uint32_t bits>
void widen_chunk(int16_t* __restrict out, const unsigned char* __restrict raw, uint32_t count)
{
    for (uint32_t i = 0; i < count * channels; ++i) {
        int16_t v;
        if constexpr (bits == 16)
            v = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        else
            v = static_cast<int16_t>((raw[i] - 128) * 256);
        if constexpr (channels == 2) {
            out[i] = v;
        } else {
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
    }
}

void widen_chunk(int16_t* out, const unsigned char* raw, uint32_t count, uint32_t channels, uint32_t bits)
{
    if (bits == 16)
        channels == 2 ? widen_chunk<2, 16>(out, raw, count) : widen_chunk<1, 16>(out, raw, count);
    else
        channels == 2 ? widen_chunk<2, 8>(out, raw, count) : widen_chunk<1, 8>(out, raw, count);
}

// Widens `frames` frames of raw samples into the record's 16-bit stereo block. The raw bytes
// may sit at the end of that same block: frames are widened front to back, a chunk at a time
// through a small buffer, and a chunk's output never reaches the raw bytes of later chunks
// (frame i's output ends at byte 4i + 4, its raw bytes start at byte 4f - (f - i) * size,
// which is not smaller).
void widen(int16_t* out, const unsigned char* raw, uint32_t frames, uint32_t channels, uint32_t bits)
{
    const uint32_t frame_bytes = channels * bits / 8;
    if (frames == 0)
        return;
    if (frame_bytes == 4 && std::endian::native == std::endian::little) {
        if (reinterpret_cast<const unsigned char*>(out) != raw)
            std::memcpy(out, raw, static_cast<size_t>(frames) * 4);
        return;
    }
    constexpr uint32_t chunk = 1024;
    unsigned char buffer[chunk * 4];
    for (uint32_t i = 0; i < frames; i += chunk) {
        const uint32_t count = frames - i < chunk ? frames - i : chunk;
        std::memcpy(buffer, raw + static_cast<size_t>(i) * frame_bytes, static_cast<size_t>(count) * frame_bytes);
        widen_chunk(out + 2 * static_cast<size_t>(i), buffer, count, channels, bits);
    }
}

sound_data* fail(const char** error, const char* message)
{
    *error = message;
    return nullptr;
}

} // namespace

sound_data* read_wav(std::FILE* file, const char** error)
{
    unsigned char h[header_size] = {};
    const size_t available = std::fread(h, 1, header_size, file);

    if (!id_at(h, available, 0, "RIFF"))
        return fail(error, messages::no_riff);
    if (!id_at(h, available, 8, "WAVE"))
        return fail(error, messages::no_wave);
    if (!id_at(h, available, 12, "fmt "))
        return fail(error, messages::no_fmt);
    if (u32_at(h, 16) != 16)
        return fail(error, messages::bad_fmt_size);
    if (u16_at(h, 20) != 1)
        return fail(error, messages::bad_compression);
    const uint32_t channels = u16_at(h, 22);
    if (channels != 1 && channels != 2)
        return fail(error, messages::bad_channels);
    if (u32_at(h, 24) != 44100)
        return fail(error, messages::bad_rate);
    const uint32_t bits = u16_at(h, 34);
    if (bits != 8 && bits != 16)
        return fail(error, messages::bad_bits);
    if (!id_at(h, available, 36, "data"))
        return fail(error, messages::no_data);

    const uint64_t data_size = u32_at(h, 40);
    const auto frames = static_cast<uint32_t>(data_size * 8 / bits / channels);
    const size_t raw_bytes = static_cast<size_t>(frames) * channels * (bits / 8);

    // A header may claim more than the file holds: nothing is allocated for bytes that
    // aren't there.
    const long long left = bytes_left(file);
    if (left >= 0 && static_cast<unsigned long long>(left) < raw_bytes)
        return fail(error, messages::short_data);

    if (left < 0) {
        // Unknown length: the bytes first, in a block that grows with what arrives.
        unsigned char* raw = raw_bytes ? read_unsized(file, raw_bytes) : nullptr;
        if (raw_bytes && !raw)
            return fail(error, messages::short_data);
        sound_data* sound = new_sound_data(frames);
        if (sound)
            widen(sound->samples, raw, frames, channels, bits);
        std::free(raw);
        return sound ? sound : fail(error, messages::out_of_memory);
    }

    sound_data* sound = new_sound_data(frames);
    if (!sound)
        return fail(error, messages::out_of_memory);
    const size_t block_bytes = static_cast<size_t>(frames) * 4;
    unsigned char* raw = reinterpret_cast<unsigned char*>(sound->samples) + (block_bytes - raw_bytes);
    if (!read_all(file, raw, raw_bytes)) {
        delete_sound_data(sound);
        return fail(error, messages::short_data);
    }
    widen(sound->samples, raw, frames, channels, bits);
    return sound;
}

namespace {

// Opens a file for reading without waiting: opening a FIFO waits for a writer, so the open
// itself does not wait (a FIFO without a writer then reads as empty at once); the reads after
// it wait for data as usual, so a pipe that has a writer is read whole.
std::FILE* open_without_waiting(const char* path)
{
#ifdef _WIN32
    return std::fopen(path, "rbN"); // N: not inherited by child processes
#else
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
    if (!file)
        ::close(fd);
    return file;
#endif
}

} // namespace

sound_data* load_wav(const char* path, const char** error)
{
    std::FILE* file = open_without_waiting(path);
    if (!file)
        return fail(error, messages::file_not_found);
#ifdef _WIN32
    // A character device (CON, COM1, NUL ...) is not read: the console or a serial port waits
    // for input that may never come. It counts as empty, as NUL reads.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_CHAR) {
        std::fclose(file);
        return fail(error, messages::no_riff);
    }
#endif
    sound_data* sound = read_wav(file, error);
    std::fclose(file);
    return sound;
}

} // namespace mixer
