// The number conversions shared by the modules, at the edges of every range, without Lua.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "common/number_conversions.h"

namespace {

using namespace numconv;

// Checks each conversion in numconv against expected results fixed in tables, using plain values
// and no Lua state. The integer test walks one table, where a row holds one input and the result
// wanted from nine conversions, so wrapping and saturating can be compared on the same number. The
// float test walks input and output pairs twice, once as ordinary values and once through a
// volatile. The static assertions at the end cover compile-time evaluation, so a wrong result
// there stops the build instead of failing a test.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Widening to double is exact, so this serves both as an input and as the expected float.
constexpr float float_max = std::numeric_limits<float>::max();

// One input and what every integer conversion makes of it.
struct integer_case {
    // The fraction is dropped toward zero before anything else: 2.9 gives 2, -2.9 gives -2 and
    // -0.9 gives 0.
    double in;
    // Low byte of the int16 result, read as signed: 200 gives 200 - 256 = -56, and -129 (0xFF7F)
    // gives 0x7F = 127.
    int8_t int8;
    uint8_t uint8;
    // Does not wrap: an input outside the range gives -32768, even a positive one such as 32768.
    int16_t int16;
    // Low 16 bits of the int32 result, so it wraps where int16 does not: 70000 gives 70000 - 65536
    // = 4464. Beyond int32 those bits come from INT32_MIN and are 0.
    uint16_t uint16;
    int32_t int32;
    // Low 32 bits of the int64 result: -1 gives 4294967295 and 4294967297.5 gives 1. Beyond int64
    // they are the low bits of INT64_MIN, which are 0.
    uint32_t uint32;
    int64_t int64;
    // Clamps to the nearest end instead: 3e9 gives INT32_MAX where int32 gives INT32_MIN. NaN has
    // no nearest end and gives 0.
    int32_t saturated32;
    int64_t saturated64;
};

constexpr int64_t i64_min = INT64_MIN, i64_max = INT64_MAX;
// i32_min has two meanings in the table: the true result for -2147483648.9, and the result for
// what doesn't fit, such as 3e9 or NaN. A caller can't tell them apart from the value.
constexpr int32_t i32_min = INT32_MIN, i32_max = INT32_MAX;
constexpr int16_t i16_min = INT16_MIN;

// Values are matched to fields by position, so the columns must keep the order of integer_case.
// The braces also reject a constant that its field can't hold, such as 200 in the int8 column.
// Near 2^63 doubles are 1024 apart, which makes 0x1p63 - 1024 the largest input that still fits
// int64.
const integer_case integer_cases[] = {
    // in              int8  uint8 int16    uint16 int32        uint32       int64                   sat32    sat64
    {0,                0,    0,    0,       0,     0,           0,           0,                      0,       0},
    {-0.9,             0,    0,    0,       0,     0,           0,           0,                      0,       0},
    {2.9,              2,    2,    2,       2,     2,           2,           2,                      2,       2},
    {-2.9,             -2,   254,  -2,      65534, -2,          4294967294u, -2,                     -2,      -2},
    {-1,               -1,   255,  -1,      65535, -1,          4294967295u, -1,                     -1,      -1},
    {127,              127,  127,  127,     127,   127,         127,         127,                    127,     127},
    {-128,             -128, 128,  -128,    65408, -128,        4294967168u, -128,                   -128,    -128},
    {200,              -56,  200,  200,     200,   200,         200,         200,                    200,     200},
    {255.9,            -1,   255,  255,     255,   255,         255,         255,                    255,     255},
    {256,              0,    0,    256,     256,   256,         256,         256,                    256,     256},
    {-129,             127,  127,  -129,    65407, -129,        4294967167u, -129,                   -129,    -129},
    {300,              44,   44,   300,     300,   300,         300,         300,                    300,     300},
    {32767.9,          -1,   255,  32767,   32767, 32767,       32767,       32767,                  32767,   32767},
    // Beyond int16: the byte types see its minimum's low byte.
    {32768,            0,    0,    i16_min, 32768, 32768,       32768,       32768,                  32768,   32768},
    {-32768.9,         0,    0,    i16_min, 32768, -32768,      4294934528u, -32768,                 -32768,  -32768},
    {65535,            0,    0,    i16_min, 65535, 65535,       65535,       65535,                  65535,   65535},
    {65536,            0,    0,    i16_min, 0,     65536,       65536,       65536,                  65536,   65536},
    {70000,            0,    0,    i16_min, 4464,  70000,       70000,       70000,                  70000,   70000},
    {-2147483647.9,    0,    0,    i16_min, 1,     -2147483647, 2147483649u, -2147483647,            -2147483647, -2147483647},
    {2147483647.5,     0,    0,    i16_min, 65535, i32_max,     2147483647u, 2147483647,             i32_max, 2147483647},
    // Beyond int32: wrapping takes its minimum, saturating its nearest end.
    {2147483648.0,     0,    0,    i16_min, 0,     i32_min,     2147483648u, 2147483648,             i32_max, 2147483648},
    {-2147483648.9,    0,    0,    i16_min, 0,     i32_min,     2147483648u, -2147483648,            i32_min, -2147483648},
    {-2147483649.0,    0,    0,    i16_min, 0,     i32_min,     2147483647u, -2147483649,            i32_min, -2147483649},
    {3e9,              0,    0,    i16_min, 0,     i32_min,     3000000000u, 3000000000,             i32_max, 3000000000},
    {4294967296.0,     0,    0,    i16_min, 0,     i32_min,     0,           4294967296,             i32_max, 4294967296},
    {4294967297.5,     0,    0,    i16_min, 0,     i32_min,     1,           4294967297,             i32_max, 4294967297},
    {0x1p62,           0,    0,    i16_min, 0,     i32_min,     0,           INT64_C(1) << 62,       i32_max, INT64_C(1) << 62},
    {0x1p63 - 1024,    0,    0,    i16_min, 0,     i32_min,     4294966272u, i64_max - 1023,         i32_max, i64_max - 1023},
    // Beyond int64, NaN and the infinities.
    {0x1p63,           0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_max, i64_max},
    {-0x1p63,          0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_min, i64_min},
    {1e19,             0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_max, i64_max},
    {1e300,            0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_max, i64_max},
    {-1e300,           0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_min, i64_min},
    {inf,              0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_max, i64_max},
    {-inf,             0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                i32_min, i64_min},
    {nan,              0,    0,    i16_min, 0,     i32_min,     0,           i64_min,                0,       0},
};

TEST(NumberConversions, IntegersWrapOrSaturateAtEveryEdge)
{
    for (const integer_case& c : integer_cases) {
        // The checks below read the same for every row, so a failure needs the input beside it to
        // show which row it came from.
        SCOPED_TRACE(testing::Message() << "input " << c.in);
        EXPECT_EQ(c.int8, to_int8(c.in));
        EXPECT_EQ(c.uint8, to_unsigned8(c.in));
        EXPECT_EQ(c.int16, to_int16(c.in));
        EXPECT_EQ(c.uint16, to_unsigned16(c.in));
        EXPECT_EQ(c.int32, to_int32(c.in));
        EXPECT_EQ(c.uint32, to_unsigned32(c.in));
        EXPECT_EQ(c.int64, to_int64(c.in));
        // 2147483648.0 separates the two families: to_int32 must give INT32_MIN, this one
        // INT32_MAX.
        EXPECT_EQ(c.saturated32, saturate_to_int32(c.in));
        EXPECT_EQ(c.saturated64, saturate_to_int64(c.in));
    }
}

TEST(NumberConversions, FloatsRoundToTheNearestSingleAndOverflowToInfinity)
{
    // Neighbouring floats just below FLT_MAX are 2^104 apart. 0x1.fffffe8p127 lies a quarter of
    // that step above FLT_MAX and rounds back; 0x1.ffffffp127 lies half a step above, the first
    // value to become infinity.
    const std::pair<double, float> cases[] = {
        {0.1, 0.1f},
        {-0.1, -0.1f},
        {1e-46, 0.0f},                       // below half the smallest subnormal
        {0x1p-149, 0x1p-149f},               // the smallest subnormal
        {float_max, float_max},
        {0x1.fffffe8p127, float_max},        // above FLT_MAX, rounds down to it
        {-0x1.fffffe8p127, -float_max},
        {0x1.ffffffp127, INFINITY},          // the tie rounds to even: infinity
        {-0x1.ffffffp127, -INFINITY},
        {1e39, INFINITY},
        {-1e300, -INFINITY},
        {inf, INFINITY},
    };
    for (auto [in, out] : cases) {
        // Exact equality is intended, since a result one float away is a wrong rounding. It works
        // for the infinities too, which equal themselves.
        EXPECT_EQ(out, to_float(in)) << in;
        // Through memory the compiler cannot see into: the run-time conversion itself.
        volatile double opaque = in;
        EXPECT_EQ(out, to_float(opaque)) << in;
    }
    // NaN is not in the table because it compares unequal even to itself, so EXPECT_EQ could not
    // pass.
    EXPECT_TRUE(std::isnan(to_float(nan)));
    volatile double opaque_nan = nan;
    EXPECT_TRUE(std::isnan(to_float(opaque_nan)));
}

// Constant evaluation takes its own path, where C++ refuses an out-of-range conversion.
static_assert(to_float(0x1.fffffe8p127) == float_max);
static_assert(to_float(-0x1.fffffe8p127) == -float_max);
// The halfway value itself must overflow here as it does at run time, so a range check against
// FLT_MAX alone would not match either path at both this value and the one above.
static_assert(to_float(0x1.ffffffp127) == std::numeric_limits<float>::infinity());
static_assert(to_float(-1e300) == -std::numeric_limits<float>::infinity());
// 0.5 is exact in both types, which checks the ordinary in-range path during constant evaluation.
static_assert(to_float(0.5) == 0.5f);

} // namespace
