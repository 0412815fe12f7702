// The floor of mixing, kept in its own file so that the compiler vectorizes it freely: 64
// int16 streams summed into int32 and saturated to int16, nothing else.
#include <algorithm>
#include <cstdint>

void sum_streams(int16_t* out, const int16_t* const* streams, int count, uint32_t samples)
{
    int32_t acc[512] = {};
    for (int c = 0; c < count; ++c) {
        const int16_t* s = streams[c];
        for (uint32_t i = 0; i < samples; ++i)
            acc[i] += s[i];
    }
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}
