// stb_image's TGA decoder, private to the layer: static, so that it never meets the copy the
// image module compiles.
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_THREAD_LOCALS
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "glfw/glfw2_image.h"

namespace glfw2::image {

bool read_tga(const char* path, Image& out, int max_side)
{
    out = {};
    if (!path)
        return false;
    int width = 0, height = 0, components = 0;
    if (!stbi_info(path, &width, &height, &components) || width > max_side || height > max_side)
        return false;
    unsigned char* pixels = stbi_load(path, &width, &height, &components, 0);
    if (!pixels)
        return false;
    if (width <= 0 || height <= 0 || components < 1 || components > 4) {
        stbi_image_free(pixels);
        return false;
    }
    out.pixels = pixels;
    out.width = width;
    out.height = height;
    out.components = components;
    return true;
}

void free_pixels(Image& image)
{
    // stb_image allocates with malloc, like the rescale.
    stbi_image_free(image.pixels);
    image.pixels = nullptr;
}

} // namespace glfw2::image
