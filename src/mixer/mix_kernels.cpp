// Built with the compiler's own vectorizers off: GCC 12's SLP vectorizer drops the rounding of
// a double to single precision and back in the volume formulas, which would change samples.
// The vector code here is written out with intrinsics, where every rounding is an instruction.
#include "mixer/mix_kernels.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mixer::kernels {
namespace {

inline float fade_volume(int32_t left, int32_t fade_frames, float a, float b)
{
    return interp(fade_t(left, fade_frames), a, b);
}

// The accumulators hold whole numbers inside the int32 range, kept as doubles: the sum of one
// and a product, truncated toward zero, is the same there as in an int32 and saves converting
// each accumulator to double and back for every channel.
inline double add_fast(double acc, int16_t sample, double volume)
{
    return std::trunc(acc + static_cast<double>(sample) * volume);
}

// A sum beyond the int32 range saturates; a product that is not a number (a NaN volume, or 0
// times infinity) adds nothing.
inline double add_saturating(double acc, int16_t sample, double volume)
{
    const double product = static_cast<double>(sample) * volume;
    if (std::isnan(product))
        return acc;
    return std::trunc(std::clamp(acc + product, -2147483648.0, 2147483647.0));
}

void fade_scalar(double* acc, const int16_t* s, uint32_t from, uint32_t n, int32_t left0, int32_t fade_frames,
                 stereo_volume a, stereo_volume b)
{
    for (uint32_t j = from; j < n; ++j) {
        const int32_t left = std::max(left0 - static_cast<int32_t>(j), 0);
        acc[2 * j] = add_fast(acc[2 * j], s[2 * j], fade_volume(left, fade_frames, a.left, b.left));
        acc[2 * j + 1] = add_fast(acc[2 * j + 1], s[2 * j + 1], fade_volume(left, fade_frames, a.right, b.right));
    }
}

void constant_scalar(double* acc, const int16_t* s, uint32_t from, uint32_t n, float left, float right)
{
    for (uint32_t j = from; j < n; ++j) {
        acc[2 * j] = add_fast(acc[2 * j], s[2 * j], left);
        acc[2 * j + 1] = add_fast(acc[2 * j + 1], s[2 * j + 1], right);
    }
}

#if defined(__x86_64__)

// Adds 4 frames (8 samples) at the volumes vol0 (frames 0, 1) and vol1 (frames 2, 3), each
// left, right, left, right. The products are exact (16 by 24 bits), so a fused multiply-add
// rounds once, in the sum, exactly as the separate operations do.
__attribute__((target("avx2,fma"))) inline void add4(double* acc, const int16_t* s, __m256d vol0, __m256d vol1)
{
    const __m256i samples = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    const __m256d s0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(samples));
    const __m256d s1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1));
    const __m256d a0 = _mm256_fmadd_pd(s0, vol0, _mm256_loadu_pd(acc));
    const __m256d a1 = _mm256_fmadd_pd(s1, vol1, _mm256_loadu_pd(acc + 4));
    _mm256_storeu_pd(acc, _mm256_round_pd(a0, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    _mm256_storeu_pd(acc + 4, _mm256_round_pd(a1, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// Rounds 4 doubles to single precision and back.
__attribute__((target("avx2,fma"))) inline __m128 to_single4(__m256d x)
{
    return _mm256_cvtpd_ps(x);
}

// Every way out of the AVX code passes here. The scalar tails and whatever the thread runs next
// are SSE code, which runs about 3x slower while the upper halves of the YMM registers are
// dirty; GCC does not clear them before the tail calls on its own.
__attribute__((target("avx2,fma"))) inline void leave_avx()
{
    _mm256_zeroupper();
}

__attribute__((target("avx2,fma"))) void fade_avx2(double* acc, const int16_t* s, uint32_t n, int32_t left0,
                                               int32_t fade_frames, stereo_volume a, stereo_volume b)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d total = _mm256_set1_pd(fade_frames);
    const __m256d al = _mm256_set1_pd(a.left), ar = _mm256_set1_pd(a.right);
    const __m256d bl = _mm256_set1_pd(b.left), br = _mm256_set1_pd(b.right);
    const __m256d step = _mm256_set1_pd(4.0);
    // Frames to go of the next 4 frames; whole numbers, exact in double.
    __m256d left = _mm256_set_pd(left0 - 3.0, left0 - 2.0, left0 - 1.0, left0);
    uint32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d l = _mm256_max_pd(left, zero);
        const __m256d t = _mm256_cvtps_pd(to_single4(_mm256_sub_pd(one, _mm256_div_pd(l, total))));
        const __m256d u = _mm256_sub_pd(one, t);
        const __m128 vl = to_single4(_mm256_add_pd(_mm256_mul_pd(t, bl), _mm256_mul_pd(u, al)));
        const __m128 vr = to_single4(_mm256_add_pd(_mm256_mul_pd(t, br), _mm256_mul_pd(u, ar)));
        const __m256d vol0 = _mm256_cvtps_pd(_mm_unpacklo_ps(vl, vr));
        const __m256d vol1 = _mm256_cvtps_pd(_mm_unpackhi_ps(vl, vr));
        add4(acc + 2 * j, s + 2 * j, vol0, vol1);
        left = _mm256_sub_pd(left, step);
    }
    leave_avx();
    fade_scalar(acc, s, j, n, left0, fade_frames, a, b);
}

__attribute__((target("avx2,fma"))) void constant_avx2(double* acc, const int16_t* s, uint32_t n, float left, float right)
{
    const __m256d vol = _mm256_set_pd(right, left, right, left);
    uint32_t j = 0;
    for (; j + 4 <= n; j += 4)
        add4(acc + 2 * j, s + 2 * j, vol, vol);
    leave_avx();
    constant_scalar(acc, s, j, n, left, right);
}

bool machine_has_avx2()
{
    __builtin_cpu_init(); // may run before the runtime's own initialisation of the CPU model
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool have_avx2 = machine_has_avx2();

#else

bool have_avx2 = false;

#endif

} // namespace

bool uses_avx2()
{
    return have_avx2;
}

bool use_avx2(bool wanted)
{
#if defined(__x86_64__)
    have_avx2 = wanted && machine_has_avx2();
#else
    (void)wanted;
#endif
    return have_avx2;
}

void fade(double* acc, const int16_t* s, uint32_t n, int32_t left0, int32_t fade_frames, stereo_volume start,
          stereo_volume end)
{
#if defined(__x86_64__)
    if (have_avx2)
        return fade_avx2(acc, s, n, left0, fade_frames, start, end);
#endif
    fade_scalar(acc, s, 0, n, left0, fade_frames, start, end);
}

void constant(double* acc, const int16_t* s, uint32_t n, float left, float right)
{
#if defined(__x86_64__)
    if (have_avx2)
        return constant_avx2(acc, s, n, left, right);
#endif
    constant_scalar(acc, s, 0, n, left, right);
}

void fade_saturating(double* acc, const int16_t* s, uint32_t n, int32_t left0, int32_t fade_frames,
                     stereo_volume a, stereo_volume b)
{
    for (uint32_t j = 0; j < n; ++j) {
        const int32_t left = std::max(left0 - static_cast<int32_t>(j), 0);
        acc[2 * j] = add_saturating(acc[2 * j], s[2 * j], fade_volume(left, fade_frames, a.left, b.left));
        acc[2 * j + 1] = add_saturating(acc[2 * j + 1], s[2 * j + 1], fade_volume(left, fade_frames, a.right, b.right));
    }
}

void constant_saturating(double* acc, const int16_t* s, uint32_t n, float left, float right)
{
    for (uint32_t j = 0; j < n; ++j) {
        acc[2 * j] = add_saturating(acc[2 * j], s[2 * j], left);
        acc[2 * j + 1] = add_saturating(acc[2 * j + 1], s[2 * j + 1], right);
    }
}

} // namespace mixer::kernels
