#pragma once
// A check that keeps a PNG's claimed data length from sizing the decoder's memory.
//
// The decoder gathers a PNG's IDAT chunks into one block that it grows to each chunk's
// stated length before it reads the chunk. A few bytes of file can state nearly 4 GiB: the
// decoder then reserves (and the module zero-fills, image_allocation.h) gigabytes only to
// find the data missing and fail with "outofdata". Such input is refused, in those words,
// before the decoder sees it.
#include <cstddef>

namespace image {

// nullptr when the decoder can be given data; else "outofdata" for a PNG with an IDAT chunk
// whose stated length runs past the end of the data. The chunks are walked by their lengths,
// as the decoder reads them, up to IEND; data not taken for a PNG (no PNG signature) and a
// walk that meets some other damage first pass, for the decoder to judge. A file damaged
// before its overlong data chunk too (a bad header, say) fails either way, here with
// "outofdata" where the decoder would have named the earlier damage.
const char* png_chunk_defect(const unsigned char* data, std::size_t size);

} // namespace image
