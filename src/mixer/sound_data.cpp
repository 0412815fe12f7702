#include "mixer/sound_data.h"

#include <cstdlib>

namespace mixer {

sound_data* new_sound_data(uint32_t frames)
{
    // At least one byte, so that a sound of 0 frames still has a block of its own.
    const size_t bytes = static_cast<size_t>(frames) * 4;
    auto* samples = static_cast<int16_t*>(std::malloc(bytes ? bytes : 1));
    if (!samples)
        return nullptr;
    return adopt_sound_data(frames, samples);
}

sound_data* adopt_sound_data(uint32_t frames, int16_t* samples)
{
    auto* sound = static_cast<sound_data*>(std::malloc(sizeof(sound_data)));
    if (!sound) {
        std::free(samples);
        return nullptr;
    }
    sound->frames = frames;
    sound->samples = samples;
    return sound;
}

void delete_sound_data(sound_data* sound)
{
    if (!sound)
        return;
    std::free(sound->samples);
    std::free(sound);
}

} // namespace mixer
