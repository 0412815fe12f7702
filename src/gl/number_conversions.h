#pragma once
// How a Lua number (a double) becomes each scalar parameter type of OpenGL and GLU.
//
// Truncation toward zero into an intermediate integer; a value that does not fit it (NaN and
// the infinities included) takes the intermediate's most negative value, and the passed value
// keeps the intermediate's low bits. Nothing is clamped.
#include <cstdint>

namespace glconv {

// GLenum, GLuint, GLbitfield: 64-bit intermediate, low 32 bits.
constexpr uint32_t to_unsigned32(double d)
{
    return d > -9223372036854775808.0 && d < 9223372036854775808.0 ? static_cast<uint32_t>(static_cast<int64_t>(d)) : 0u;
}

// GLint, GLsizei.
constexpr int32_t to_int32(double d)
{
    return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}

// GLshort.
constexpr int16_t to_int16(double d)
{
    return d > -32769.0 && d < 32768.0 ? static_cast<int16_t>(d) : INT16_MIN;
}

// GLushort: 32-bit intermediate, low 16 bits.
constexpr uint16_t to_unsigned16(double d)
{
    return static_cast<uint16_t>(to_int32(d));
}

// GLubyte: 16-bit intermediate, low 8 bits.
constexpr uint8_t to_unsigned8(double d)
{
    return static_cast<uint8_t>(to_int16(d));
}

// GLbyte: 16-bit intermediate, low 8 bits as a signed byte.
constexpr int8_t to_int8(double d)
{
    return static_cast<int8_t>(static_cast<uint8_t>(to_int16(d)));
}

// GLfloat, GLclampf: the nearest single; beyond its range, an infinity.
constexpr float to_float(double d)
{
    return static_cast<float>(d);
}

} // namespace glconv
