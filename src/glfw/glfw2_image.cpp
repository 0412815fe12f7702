/*
 * Loads TGA pixels into an Image and then changes such an image in place. Reversing the rows swaps
 * bytes inside the block, while the rescale builds a new block, frees the old one and updates the
 * size. Both find their way through pixels by width, height and components, so these fields must
 * always match the block.
 */
#include "glfw/glfw2_image.h"

#include <cstdlib>
#include <cstring>

#include "image/decoder.h"

namespace glfw2::image {

bool read_tga(const char* path, Image& out, int max_side)
{
    // Overwrites the old pointer without freeing it, so an Image that is used again must go
    // through free_pixels first.
    out = {};
    if (!path)
        return false;
    const ::image::decoded d = ::image::load_tga_file(path, max_side);
    if (!d.pixels)
        return false;
    out.pixels = d.pixels;
    out.width = d.width;
    out.height = d.height;
    out.components = d.file_components;
    return true;
}

void free_pixels(Image& image)
{
    // The decoder's blocks and the rescale's both come from malloc.
    ::image::free_pixels(image.pixels);
    // Only the pointer is cleared; width, height and components keep their old values.
    image.pixels = nullptr;
}

void flip_rows(Image& image)
{
    const size_t row = static_cast<size_t>(image.width) * static_cast<size_t>(image.components);
    unsigned char* top = image.pixels;
    unsigned char* bottom = image.pixels + row * static_cast<size_t>(image.height - 1);
    // The pointers close in a row at a time; with an odd height they meet on the middle row, which
    // stays put.
    for (; top < bottom; top += row, bottom -= row)
        for (size_t i = 0; i < row; ++i) {
            const unsigned char t = top[i];
            top[i] = bottom[i];
            bottom[i] = t;
        }
}

int next_power_of_two(int n)
{
    // A long long can pass the int range: for n above 1073741824, p reaches 2147483648 and 0 is
    // returned. n = 5 gives 8.
    long long p = 1;
    while (p < n)
        p *= 2;
    return p > 0x40000000 ? 0 : static_cast<int>(p);
}

bool rescale_to_powers_of_two(Image& image)
{
    const int w1 = image.width, h1 = image.height, c = image.components;
    const int w2 = next_power_of_two(w1), h2 = next_power_of_two(h1);
    if (w2 == w1 && h2 == h1)
        return true;
    if (!w2 || !h2)
        return false;
    const size_t bytes = static_cast<size_t>(w2) * static_cast<size_t>(h2) * static_cast<size_t>(c);
    auto* out = static_cast<unsigned char*>(std::malloc(bytes));
    if (!out)
        return false;
    // Output pixel (m, n) samples the source at (m (w1-1)/(w2-1), n (h1-1)/(h2-1)); a side of
    // one pixel samples at 0. The last row and column repeat at the edge.
    const float sx = w2 > 1 ? static_cast<float>(w1 - 1) / static_cast<float>(w2 - 1) : 0.0f;
    // With h1 = 3 and h2 = 4, sy is 2/3: output row 2 lies at y = 1.33, two thirds source row 1
    // and one third row 2.
    const float sy = h2 > 1 ? static_cast<float>(h1 - 1) / static_cast<float>(h2 - 1) : 0.0f;
    const unsigned char* in = image.pixels;
    for (int n = 0; n < h2; ++n) {
        const float y = static_cast<float>(n) * sy;
        int y0 = static_cast<int>(y);
        if (y0 > h1 - 1)
            y0 = h1 - 1;
        const int y1 = y0 + 1 < h1 ? y0 + 1 : y0;
        const float fy = y - static_cast<float>(y0);
        for (int m = 0; m < w2; ++m) {
            const float x = static_cast<float>(m) * sx;
            int x0 = static_cast<int>(x);
            if (x0 > w1 - 1)
                x0 = w1 - 1;
            const int x1 = x0 + 1 < w1 ? x0 + 1 : x0;
            const float fx = x - static_cast<float>(x0);
            for (int k = 0; k < c; ++k) {
                auto at = [&](int px, int py) {
                    return static_cast<float>(in[(static_cast<size_t>(py) * w1 + px) * c + k]);
                };
                const float v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0))
                    + fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1));
                // The cast truncates, so adding a half first rounds to the nearest value.
                const float rounded = v + 0.5f;
                out[(static_cast<size_t>(n) * w2 + m) * c + k] = rounded >= 255.0f ? 255 : static_cast<unsigned char>(rounded);
            }
        }
    }
    // Freed only now, since the loops read from it and the failure returns above must leave the
    // image as it was.
    std::free(image.pixels);
    image.pixels = out;
    image.width = w2;
    image.height = h2;
    return true;
}

} // namespace glfw2::image
