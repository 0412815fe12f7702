#pragma once
// The image decoder without Lua: stb_image, compiled once into this module with private
// linkage, behind a few plain functions. The window module's texture loading uses it too.
//
// Decodes JPEG, PNG, BMP, TGA and PSD into 8-bit components, rows from the top, pixels from
// the left. Other formats stb_image knows are left out: the module reads these five only.
// Around the decoder: JPEG input whose Huffman tables it would mishandle is refused first
// (jpeg_tables.h), an image over the size limits below, or of more pixels than its bytes can
// encode (input_bounds.h), is refused from its header, a PNG whose data inflates far past what
// its rows take is stopped there ("too much image data"), and an image of no pixels is a failure
// ("0-pixel image"). Input past what the decoder can read (decoder_reach) is left out, from a
// file unread. Pixels the decoder does not write (data that runs short) are zero, so the same
// bytes always give the same pixels.
#include <cstddef>

namespace image {

// A decoded image: width × height × components bytes (components being the requested count,
// or the file's own when none was requested). pixels is null when decoding failed; then
// failure_reason() says why.
struct decoded {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int file_components = 0; // the count stored in the file, whatever was requested
};

// The largest image decoded: sides of at most 32768 pixels, and at most 1 GiB of pixels, counted
// with the larger of the file's (a grey or RGB PNG's transparency chunk adding its alpha) and the
// requested component count. Every texture of a GPU whose largest texture is 16384 pixels a side
// fits (16384 x 16384 RGBA is 1 GiB); a larger one is refused with "too large (...)", before any
// pixel memory is taken.
inline constexpr int max_side = 32768;
inline constexpr std::size_t max_bytes = std::size_t{1} << 30;

// req_components: 0 for the file's own count, or 1 … 4 (grey, grey+alpha, RGB, RGBA).
// Input that the decoder could read beyond its int lengths fails as "too large". A name that is
// not a regular file (a folder, a device, a FIFO) is not read: it fails as "unknown image type".
decoded load_file(const char* path, int req_components);
decoded load_memory(const unsigned char* bytes, std::size_t length, int req_components);

// A Truevision TGA file alone, in its own components, for texture loading: anything else fails
// ("not a TGA"), and so does an image wider or higher than max_image_side.
decoded load_tga_file(const char* path, int max_image_side);

// Releases the pixels of a successful decode.
void free_pixels(unsigned char* pixels);

// The decoder's text for the most recent failure on this thread, e.g. "unknown image type".
const char* failure_reason();

} // namespace image
