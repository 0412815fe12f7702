#pragma once
// Pixel work of texture loading, without GL: TGA decoding (through the image module's decoder,
// so a texture holds exactly the pixels stb_image.load gives), row flips and the 2.6 upward
// rescale to powers of two. Pixel blocks come from malloc and go with free_pixels.
#include <cstddef>

namespace glfw2::image {

struct Image {
    unsigned char* pixels = nullptr; // rows top-down, components bytes a pixel
    int width = 0, height = 0, components = 0;
};

// Decodes a Truevision TGA file; false (and an empty image) when it is missing or broken, or
// wider or higher than max_side or the decoder's own limits (checked from the header, before
// any pixel memory is taken).
bool read_tga(const char* path, Image& out, int max_side);

void free_pixels(Image& image);

// Reverses the order of the rows in place.
void flip_rows(Image& image);

// The smallest power of two >= n (n >= 1), or 0 when that does not fit an int.
int next_power_of_two(int n);

// Replaces the image by its bilinear rescale to the next powers of two, as 2.6 did. False,
// with the image untouched, when the result would not fit in memory.
bool rescale_to_powers_of_two(Image& image);

} // namespace glfw2::image
