// The Ogg Vorbis reader on arbitrary bytes. It must give a sound or a failure, never crash,
// hang or leak; and a sound it gives must hold exactly the samples stb_vorbis decodes from the
// same bytes on its own.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mixer/sound_loaders.h"
#include "mixer/stb_vorbis_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* error = nullptr;
    mixer::sound_data* sound = mixer::decode_ogg(data, size, &error);
    if (!sound) {
        if (!error || !*error)
            std::abort();
        return 0;
    }
    int channels = 0;
    short* expected = nullptr;
    const int frames = stb_vorbis_decode_memory(data, static_cast<int>(size), &channels, nullptr, &expected);
    if (frames < 0 || channels != 2 || static_cast<uint32_t>(frames) != sound->frames ||
        std::memcmp(expected, sound->samples, static_cast<size_t>(frames) * 4) != 0)
        std::abort();
    std::free(expected);
    mixer::delete_sound_data(sound);
    return 0;
}
