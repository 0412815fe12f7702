#pragma once
// One loaded sound: signed 16-bit stereo frames, interleaved left then right, always played at
// 44100 frames per second. Blocks come from malloc so that a decoder's own block can be
// taken over as it is.
#include <cstdint>

namespace mixer {

struct sound_data {
    uint32_t frames;
    int16_t* samples; // frames * 2 values
};

// A record with a sample block of frames * 4 bytes (contents undefined), or nullptr when
// memory is exhausted.
sound_data* new_sound_data(uint32_t frames);
// A record that takes over a malloc'ed block; nullptr (and the block freed) when memory is
// exhausted.
sound_data* adopt_sound_data(uint32_t frames, int16_t* samples);
void delete_sound_data(sound_data* sound);

} // namespace mixer
