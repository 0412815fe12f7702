// The Ogg Vorbis reader on arbitrary bytes. It must give a sound or a failure, never crash,
// hang or leak; and a sound it gives must hold exactly the samples that stb_vorbis's own
// conversion gives for the same bytes.
//
// The reference runs two stb_vorbis decoders of the file in step: one gives each packet's
// float samples, the other converts the same packet with stb_vorbis_get_frame_short_interleaved,
// but only where every sample is in range: stb_vorbis's conversion overflows an int on the
// huge values of a damaged packet (undefined behaviour that the sanitizer stops on).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mixer/sound_loaders.h"
#include "mixer/stb_vorbis_api.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool in_range(float** output, int frames)
{
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < frames; ++j)
            if (!(std::fabs(output[c][j]) < 256.0f)) // below -384 the float trick overflows
                return false;
    return true;
}

void compare_with_stb_vorbis(const uint8_t* data, size_t size, const mixer::sound_data& sound)
{
    int error = 0;
    stb_vorbis* floats = stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr);
    stb_vorbis* shorts = stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr);
    check(floats && shorts);
    static short converted[2 * 8192];
    size_t at = 0;
    for (;;) {
        float** output = nullptr;
        const int n = stb_vorbis_get_frame_float(floats, nullptr, &output);
        const bool comparable = in_range(output, n);
        float** skipped = nullptr;
        const int m = comparable ? stb_vorbis_get_frame_short_interleaved(shorts, 2, converted, 2 * 8192)
                                 : stb_vorbis_get_frame_float(shorts, nullptr, &skipped);
        check(m == n);
        if (n == 0)
            break;
        check(at + static_cast<size_t>(n) <= sound.frames);
        if (comparable)
            check(std::memcmp(converted, sound.samples + at * 2, static_cast<size_t>(n) * 4) == 0);
        at += static_cast<size_t>(n);
    }
    check(at == sound.frames);
    stb_vorbis_close(floats);
    stb_vorbis_close(shorts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* error = nullptr;
    mixer::sound_data* sound = mixer::decode_ogg(data, size, &error);
    if (!sound) {
        check(error && *error);
        return 0;
    }
    compare_with_stb_vorbis(data, size, *sound);
    mixer::delete_sound_data(sound);
    return 0;
}
