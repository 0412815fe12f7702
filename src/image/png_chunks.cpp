/*
 * Walks a PNG's chunk headers in file order and gives a reason only when an IDAT chunk claims more
 * data than the input holds; other input, such as one without the signature, gives null.
 */
#include "image/png_chunks.h"

#include <cstdint>
#include <cstring>

namespace image {

namespace {

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t big_endian_32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

const char* png_chunk_defect(const unsigned char* data, std::size_t size)
{
    if (size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0)
        return nullptr;
    std::size_t at = sizeof signature;
    // Each chunk: length, type, that many bytes of data, a 4-byte check value.
    while (size - at >= 8) {
        const std::uint32_t length = big_endian_32(data + at);
        const unsigned char* type = data + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0)
            return nullptr;
        const std::size_t left = size - at - 8;
        if (length > left)
            return std::memcmp(type, "IDAT", 4) == 0 ? "outofdata" : nullptr;
        if (left - length < 4)
            return nullptr;
        // Both checks above bound this step by size, so size - at in the loop condition cannot
        // wrap. With 20 bytes left, a length of 16 passes and 17 ends the walk.
        at += 8 + std::size_t{length} + 4;
    }
    return nullptr;
}

} // namespace image
