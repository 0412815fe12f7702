#pragma once
// How a Lua number (a double) becomes a C number, for every module. No Lua here.
//
// Two families, which differ on purpose:
// - Wrapping (the gl and glu parameters, the elements of memory arrays): truncation toward
//   zero into a signed intermediate; a value that does not fit it (NaN and the infinities
//   included) takes the intermediate's most negative value, and narrower types keep the
//   intermediate's low bits. Nothing is clamped.
// - Saturating (the glfw module's integers, sizes in messages): truncation toward zero, NaN
//   as 0, beyond the range the nearest end of it.
// Every function is defined for every double: none of the integer conversions reaches the
// undefined conversion of an out-of-range value, and to_float relies on IEEE 754 arithmetic,
// which defines the narrowing of every double (see there).
#include <cstdint>
#include <limits>
#include <type_traits>

namespace numconv {

// The bounds are exclusive and one beyond the range, so that the truncation of any value
// inside them fits; every comparison with NaN is false, which sends NaN to the minimum too.
constexpr int16_t to_int16(double d)
{
    return d > -32769.0 && d < 32768.0 ? static_cast<int16_t>(d) : INT16_MIN;
}

constexpr int32_t to_int32(double d)
{
    return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}

constexpr int64_t to_int64(double d)
{
    // No double lies strictly between -2^63 - 1 and -2^63, so the lower bound is inclusive.
    return d >= -0x1p63 && d < 0x1p63 ? static_cast<int64_t>(d) : INT64_MIN;
}

// GLenum, GLuint, uint: 64-bit intermediate, low 32 bits.
constexpr uint32_t to_unsigned32(double d)
{
    return static_cast<uint32_t>(to_int64(d));
}

// GLushort, ushort: 32-bit intermediate, low 16 bits.
constexpr uint16_t to_unsigned16(double d)
{
    return static_cast<uint16_t>(to_int32(d));
}

// GLubyte, uchar: 16-bit intermediate, low 8 bits.
constexpr uint8_t to_unsigned8(double d)
{
    return static_cast<uint8_t>(to_int16(d));
}

// GLbyte, char: 16-bit intermediate, low 8 bits as a signed byte.
constexpr int8_t to_int8(double d)
{
    return static_cast<int8_t>(to_unsigned8(d));
}

// The nearest single (ties to even), as the hardware rounds; beyond the single range, where
// round-to-nearest gives an infinity, that infinity. NaN stays NaN.
//
// That is exactly what the processor's double-to-single conversion (cvtsd2ss) gives for every
// double under IEEE 754 arithmetic, so at run time this is that one instruction: it sits on the
// per-vertex path (glVertex3f converts three numbers per call), where a range check per number
// cost several percent of the call. C++ leaves the conversion of a value beyond the float range
// undefined and constant evaluation refuses it, so there the results are spelled out.
constexpr float to_float(double d)
{
    static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
                  "the run-time conversion relies on IEEE 754 rounding and overflow");
    if (std::is_constant_evaluated()) {
        // Halfway between FLT_MAX and 2^128: from here on round-to-nearest gives infinity.
        constexpr double overflow = 0x1.ffffffp127;
        constexpr float max = std::numeric_limits<float>::max();
        constexpr float inf = std::numeric_limits<float>::infinity();
        if (d > max)
            return d < overflow ? max : inf;
        if (d < -max)
            return d > -overflow ? -max : -inf;
    }
    return static_cast<float>(d);
}

constexpr int32_t saturate_to_int32(double d)
{
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

constexpr int64_t saturate_to_int64(double d)
{
    if (!(d == d))
        return 0;
    if (d >= 0x1p63)
        return INT64_MAX;
    if (d <= -0x1p63)
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

} // namespace numconv
