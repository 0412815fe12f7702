// The number conversions of the gl and glu wrappers, row by row at their edges, without Lua.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "number_conversions.h"

namespace {

using namespace glconv;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double two63 = 9223372036854775808.0;

TEST(GlConversions, UnsignedTypesKeepTheLow32BitsOfA64BitTruncation)
{
    // The double is truncated to a signed 64-bit integer first: -3.9 becomes -3, whose low 32 bits
    // are 4294967293. From 2^63 up, and for NaN and the infinities, the expected 0 is the low half
    // of the most negative 64-bit value. two63 - 1024 is the largest double below that limit.
    const std::pair<double, uint32_t> cases[] = {
        {-1, 4294967295u}, {4294967296.0, 0}, {4294967297.0, 1}, {3.9, 3}, {-3.9, 4294967293u},
        {two63, 0}, {-two63, 0}, {two63 - 1024, 4294966272u}, {nan, 0}, {inf, 0}, {-inf, 0},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(out, to_unsigned32(in)) << in;
}

TEST(GlConversions, SignedTypesTakeTheMostNegativeValueOutOfRange)
{
    const std::pair<double, int32_t> int32_cases[] = {
        {-2.7, -2}, {2147483647.9, 2147483647}, {-2147483648.9, INT32_MIN}, {2147483648.0, INT32_MIN},
        {3e9, INT32_MIN}, {nan, INT32_MIN}, {-inf, INT32_MIN},
    };
    for (auto [in, out] : int32_cases)
        EXPECT_EQ(out, to_int32(in)) << in;
    // Out of range does not wrap here: 40000 gives -32768, not 40000 - 65536 = -25536. The range
    // is judged after truncation, so 32767.9 still fits.
    const std::pair<double, int16_t> int16_cases[] = {
        {-2.5, -2}, {32767, 32767}, {32767.9, 32767}, {32768, -32768}, {40000, -32768}, {-40000, -32768},
        {-32768.9, -32768}, {nan, -32768},
    };
    for (auto [in, out] : int16_cases)
        EXPECT_EQ(out, to_int16(in)) << in;
}

TEST(GlConversions, NarrowTypesKeepTheLowBitsOfTheirIntermediate)
{
    // The intermediate is a 32-bit integer: 70000 - 65536 = 4464, while 3e9 does not fit, becomes
    // INT32_MIN and leaves 16 zero bits.
    const std::pair<double, uint16_t> ushort_cases[] = {
        {65535, 65535}, {65536, 0}, {-1, 65535}, {70000, 4464}, {3e9, 0}, {nan, 0},
    };
    for (auto [in, out] : ushort_cases)
        EXPECT_EQ(out, to_unsigned16(in)) << in;
    // Bytes go through 16 bits, not 32. 1e6 shows it: its own low byte is 64, but out of the
    // 16-bit range it becomes -32768, whose low byte is 0.
    const std::pair<double, uint8_t> ubyte_cases[] = {
        {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {255.9, 255}, {32767, 255}, {32768, 0}, {1e6, 0}, {nan, 0},
    };
    for (auto [in, out] : ubyte_cases)
        EXPECT_EQ(out, to_unsigned8(in)) << in;
    const std::pair<double, int8_t> byte_cases[] = {
        {127, 127}, {200, -56}, {-129, 127}, {1e6, 0}, {-128, -128}, {nan, 0},
    };
    for (auto [in, out] : byte_cases)
        EXPECT_EQ(out, to_int8(in)) << in;
}

TEST(GlConversions, FloatsRoundToTheNearestSingle)
{
    EXPECT_EQ(0.100000001490116119384765625, static_cast<double>(to_float(0.1)));
    EXPECT_EQ(inf, to_float(1e300));
    EXPECT_EQ(-inf, to_float(-1e300));
    EXPECT_EQ(std::numeric_limits<float>::max(), to_float(std::numeric_limits<float>::max()));
    EXPECT_TRUE(std::isnan(to_float(nan)));
}

} // namespace
