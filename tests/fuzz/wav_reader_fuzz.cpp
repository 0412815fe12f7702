// The WAV reader on arbitrary bytes, through both of its paths: a file of known length (a
// memfd) and a stream of unknown length (fmemopen). Both must give the same answer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mixer/sound_loaders.h"

namespace {

struct outcome {
    mixer::sound_data* sound;
    const char* error;
};

outcome read(std::FILE* file)
{
    outcome o{nullptr, nullptr};
    o.sound = mixer::read_wav(file, &o.error);
    std::fclose(file);
    return o;
}

bool same(const outcome& a, const outcome& b)
{
    if (!a.sound || !b.sound)
        return !a.sound && !b.sound && std::strcmp(a.error, b.error) == 0;
    return a.sound->frames == b.sound->frames &&
           std::memcmp(a.sound->samples, b.sound->samples, size_t(a.sound->frames) * 4) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("wav", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    const outcome sized = read(fdopen(dup(fd), "rb"));

    // fmemopen wants a non-empty, writable buffer.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size + 1));
    std::memcpy(copy, data, size);
    std::FILE* stream = fmemopen(copy, size ? size : 1, "rb");
    if (size == 0)
        std::fgetc(stream); // an empty stream
    const outcome unsized = read(stream);
    std::free(copy);

    if (!same(sized, unsized))
        std::abort();
    mixer::delete_sound_data(sized.sound);
    mixer::delete_sound_data(unsized.sound);
    return 0;
}
