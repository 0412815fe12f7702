// The Ogg Vorbis reader: stb_vorbis decodes the whole file into one malloc'ed block of
// interleaved 16-bit samples, which the record then owns as it is.
#include <cstdlib>

#include "mixer/sound_loaders.h"
#include "mixer/stb_vorbis_api.h"

namespace mixer {

sound_data* load_ogg(const char* path, const char** error)
{
    int channels = 0, rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_filename(path, &channels, &rate, &samples);
    if (frames < 0) {
        *error = messages::ogg_failed;
        return nullptr;
    }
    if (channels != 2) {
        std::free(samples);
        *error = messages::ogg_not_stereo;
        return nullptr;
    }
    sound_data* sound = adopt_sound_data(static_cast<uint32_t>(frames), samples);
    if (!sound)
        *error = messages::out_of_memory;
    return sound;
}

} // namespace mixer
