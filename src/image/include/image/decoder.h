#pragma once
// The image decoder without Lua: stb_image, compiled once into this module with private
// linkage (the window module keeps a separate TGA-only copy), behind a few plain functions.
//
// Decodes JPEG, PNG, BMP, TGA and PSD into 8-bit components, rows from the top, pixels from
// the left. Other formats stb_image knows are left out: the module reads these five only.
// Around the decoder: JPEG input whose Huffman tables it would mishandle is refused first
// (jpeg_tables.h), and an image of no pixels is a failure ("0-pixel image").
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

// req_components: 0 for the file's own count, or 1 … 4 (grey, grey+alpha, RGB, RGBA).
// Input longer than the decoder's int lengths fails as "too large".
decoded load_file(const char* path, int req_components);
decoded load_memory(const unsigned char* bytes, std::size_t length, int req_components);

// Releases the pixels of a successful decode.
void free_pixels(unsigned char* pixels);

// The decoder's text for the most recent failure on this thread, e.g. "unknown image type".
const char* failure_reason();

} // namespace image
