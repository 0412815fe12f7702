/*
 * Holds the table that gives each element type its width, read-back form and write conversion,
 * with the size arithmetic and byte reversal that memory arrays need. A type name resolves to a
 * row index, through which the binding later finds sizes and conversions. block_extent decides
 * whether a block may exist before anything is allocated, and describe_extent puts a refused
 * request into numbers for its message. Nothing here allocates or keeps state between calls.
 */
#include "memarray/element_types.h"

#include <cmath>
#include <cstring>

#include "common/number_conversions.h"

namespace memarray {

// Needs exactly memtype_count rows: a missing one would be zero-filled, and get_memtype would hand
// its null name to strcmp.
const memtype m_types[memtype_count] = {
    {"char", 1, scalar::int8, write_class::bits8},
    {"uchar", 1, scalar::uint8, write_class::bits8},
    {"short", 2, scalar::int16, write_class::signed16},
    {"ushort", 2, scalar::uint16, write_class::unsigned16},
    {"int", 4, scalar::int32, write_class::signed32},
    {"uint", 4, scalar::uint32, write_class::unsigned32},
    // 4 bytes wide whatever the platform's long is.
    {"long", 4, scalar::int32, write_class::signed32},
    {"ulong", 4, scalar::uint32, write_class::unsigned32},
    {"float", 4, scalar::float32, write_class::single},
    {"double", 8, scalar::float64, write_class::whole},
    {"GLboolean", 1, scalar::uint8, write_class::bits8},
    {"GLbyte", 1, scalar::int8, write_class::bits8},
    {"GLubyte", 1, scalar::uint8, write_class::bits8},
    {"GLshort", 2, scalar::int16, write_class::signed16},
    {"GLushort", 2, scalar::uint16, write_class::unsigned16},
    {"GLint", 4, scalar::int32, write_class::signed32},
    {"GLuint", 4, scalar::uint32, write_class::unsigned32},
    {"GLsizei", 4, scalar::int32, write_class::signed32},
    {"GLenum", 4, scalar::uint32, write_class::unsigned32},
    {"GLbitfield", 4, scalar::uint32, write_class::unsigned32},
    {"GLfloat", 4, scalar::float32, write_class::single},
    {"GLdouble", 8, scalar::float64, write_class::whole},
};

int get_memtype(const char* name)
{
    for (int i = 0; i < memtype_count; ++i)
        if (std::strcmp(m_types[i].name, name) == 0)
            return i;
    return -1;
}

bool block_extent(double count, std::size_t elem_size, std::size_t* length, std::size_t* size_in_bytes)
{
    // Beyond 2^53 counts are no longer exact, and no allocator hands out more than
    // PTRDIFF_MAX bytes; refusing here keeps the multiplication from wrapping.
    if (!(count > -1.0 && count < 0x1p53))
        return false;
    // The cast drops the fraction, so -0.5 gives 0 elements and 2.9 gives 2. NaN fails both
    // comparisons above and never reaches it.
    std::size_t n = static_cast<std::size_t>(count);
    if (n > static_cast<std::size_t>(PTRDIFF_MAX) / elem_size)
        return false;
    *length = n;
    *size_in_bytes = n * elem_size;
    return true;
}

void describe_extent(double count, std::size_t elem_size, long long* count_out, long long* bytes_out)
{
    // Truncated before multiplying, so the bytes match whole elements: 2.9 items of 4 bytes report
    // 8, not 11.
    double whole = std::trunc(count);
    *count_out = numconv::saturate_to_int64(whole);
    *bytes_out = numconv::saturate_to_int64(whole * static_cast<double>(elem_size));
}

bool is_supported_item_size(std::size_t item_size)
{
    return item_size == 1 || item_size == 2 || item_size == 4 || item_size == 8;
}

namespace {

template <typename T, T (*swap)(T)>
void reverse_each(unsigned char* dst, const unsigned char* src, std::size_t size_in_bytes)
{
    // Bytes after the last whole item are left unwritten: a size of 10 with 4-byte items moves 8.
    for (std::size_t at = 0; at + sizeof(T) <= size_in_bytes; at += sizeof(T)) {
        // Going through a local lets either pointer have any alignment and lets dst equal src.
        T v;
        std::memcpy(&v, src + at, sizeof v);
        v = swap(v);
        std::memcpy(dst + at, &v, sizeof v);
    }
}

std::uint16_t swap16(std::uint16_t v) { return __builtin_bswap16(v); }
std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t swap64(std::uint64_t v) { return __builtin_bswap64(v); }

} // namespace

void reverse_items(void* dst, const void* src, std::size_t size_in_bytes, std::size_t item_size)
{
    auto* to = static_cast<unsigned char*>(dst);
    const auto* from = static_cast<const unsigned char*>(src);
    switch (item_size) {
    case 2: reverse_each<std::uint16_t, swap16>(to, from, size_in_bytes); break;
    case 4: reverse_each<std::uint32_t, swap32>(to, from, size_in_bytes); break;
    case 8: reverse_each<std::uint64_t, swap64>(to, from, size_in_bytes); break;
    default:
        // Single bytes have no order to reverse and are copied as they are. An unsupported size
        // would also be copied unreversed, so callers check is_supported_item_size first.
        if (size_in_bytes != 0 && dst != src)
            std::memmove(dst, src, size_in_bytes);
        break;
    }
}

} // namespace memarray
