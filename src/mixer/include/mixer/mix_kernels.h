#pragma once
// The inner loops of the mixer: add n frames of one channel, at its volumes of those frames,
// into the accumulators, with the results of the frame-by-frame formulas (engine.h) bit for
// bit. The accumulators hold whole numbers in the int32 range as doubles. The fast forms
// assume that every sum stays inside the int32 range; the saturating forms take any volume.
#include <cstdint>

#include "mixer/engine.h"

namespace mixer::kernels {

// Frame j of a running fade has max(left0 - j, 0) of its fade_frames (> 0) still to go.
void fade(double* acc, const int16_t* s, uint32_t n, int32_t left0, int32_t fade_frames, stereo_volume start,
          stereo_volume end);
void constant(double* acc, const int16_t* s, uint32_t n, float left, float right);

void fade_saturating(double* acc, const int16_t* s, uint32_t n, int32_t left0, int32_t fade_frames,
                     stereo_volume start, stereo_volume end);
void constant_saturating(double* acc, const int16_t* s, uint32_t n, float left, float right);

// Whether the fast forms use AVX2 (and FMA) on this machine.
bool uses_avx2();
// Tests: turns the AVX2 forms off or back on (when the machine has them), before any mixing
// thread runs. Returns uses_avx2().
bool use_avx2(bool wanted);

} // namespace mixer::kernels
