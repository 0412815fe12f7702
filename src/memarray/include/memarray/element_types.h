#pragma once
// The element types of memory arrays and the conversions between their elements and Lua
// numbers. No Lua here: the binding only moves values in and out.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/number_conversions.h"

namespace memarray {

// How an element lies in memory, which decides how it reads back.
enum class scalar : std::uint8_t { int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// How a number is turned into an element: integer classes go through a signed intermediate
// (named by its width) and keep its low bits (the wrapping conversions of
// common/number_conversions.h).
enum class write_class : std::uint8_t {
    bits8,      // int16 intermediate, low 8 bits
    signed16,   // int16
    unsigned16, // int32 intermediate, low 16 bits
    signed32,   // int32
    unsigned32, // int64 intermediate, low 32 bits
    single,     // nearest float
    whole,      // double, unchanged
};

struct memtype {
    const char* name;
    std::size_t size_in_bytes;
    scalar element;
    write_class write;
};

constexpr int memtype_count = 22;

// A type's index is its row; the binding keeps it in 5 bits of the array record.
extern const memtype m_types[memtype_count];

// Row whose name equals name exactly, or -1.
int get_memtype(const char* name);

// Length and byte size of a block of count elements of elem_size bytes, count truncated
// toward zero. False for negative, NaN or infinite counts and for sizes no allocator gives.
bool block_extent(double count, std::size_t elem_size, std::size_t* length, std::size_t* size_in_bytes);

// count and count * elem_size as printable 64-bit values, saturated (NaN gives 0), for the
// message of a refused block.
void describe_extent(double count, std::size_t elem_size, long long* count_out, long long* bytes_out);

// Network order: true for the item sizes whose bytes can be reversed (1, 2, 4, 8).
bool is_supported_item_size(std::size_t item_size);
// Copies size_in_bytes bytes from src to dst reversing the bytes of every item of
// item_size bytes. dst may equal src; the ranges must not otherwise overlap.
void reverse_items(void* dst, const void* src, std::size_t size_in_bytes, std::size_t item_size);

// --- per element: inline, since every a[i] from Lua runs one of these ----------------------

namespace element_detail {

// Inherited views may start at any byte, so elements are moved with memcpy.
template <typename T>
double load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<double>(v);
}

template <typename T>
void store(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace element_detail

// Element at p (any alignment) as a number; single precision widens exactly.
inline double read_element(const void* p, scalar element)
{
    using element_detail::load;
    switch (element) {
    case scalar::int8: return load<std::int8_t>(p);
    case scalar::uint8: return load<std::uint8_t>(p);
    case scalar::int16: return load<std::int16_t>(p);
    case scalar::uint16: return load<std::uint16_t>(p);
    case scalar::int32: return load<std::int32_t>(p);
    case scalar::uint32: return load<std::uint32_t>(p);
    case scalar::float32: return load<float>(p);
    case scalar::float64: return load<double>(p);
    }
    return 0;
}

// Stores value at p (any alignment) by the write class.
inline void write_element(void* p, write_class write, double value)
{
    using element_detail::store;
    switch (write) {
    case write_class::bits8: store(p, numconv::to_unsigned8(value)); break;
    case write_class::signed16: store(p, numconv::to_int16(value)); break;
    case write_class::unsigned16: store(p, numconv::to_unsigned16(value)); break;
    case write_class::signed32: store(p, numconv::to_int32(value)); break;
    case write_class::unsigned32: store(p, numconv::to_unsigned32(value)); break;
    case write_class::single: store(p, numconv::to_float(value)); break;
    case write_class::whole: store(p, value); break;
    }
}

// The element index that a Lua key names, truncated toward zero. False for keys outside
// 0 … length - 1, and for NaN, infinities and keys beyond 32 bits.
inline bool element_index(double key, std::size_t length, std::size_t* index)
{
    // Inside (-1, 2^32) the truncation is defined; -0.5 names element 0.
    if (!(key > -1.0 && key < 0x1p32))
        return false;
    std::size_t i = static_cast<std::size_t>(key);
    if (i >= length)
        return false;
    *index = i;
    return true;
}

} // namespace memarray
