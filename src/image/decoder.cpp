// The module's one copy of stb_image. STB_IMAGE_STATIC gives every stbi_ function internal
// linkage, so this copy can never meet another one in the same executable.
#include "image/decoder.h"

#include <climits>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PSD
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace image {

decoded load_file(const char* path, int req_components)
{
    decoded d;
    d.pixels = stbi_load(path, &d.width, &d.height, &d.file_components, req_components);
    return d;
}

decoded load_memory(const unsigned char* bytes, std::size_t length, int req_components)
{
    decoded d;
    // The decoder takes the length as an int: longer input is refused in the decoder's own
    // words rather than read through a truncated length.
    if (length > INT_MAX) {
        stbi__err("too large", "Image too large to decode");
        return d;
    }
    d.pixels = stbi_load_from_memory(bytes, static_cast<int>(length), &d.width, &d.height, &d.file_components,
                                     req_components);
    return d;
}

void free_pixels(unsigned char* pixels)
{
    stbi_image_free(pixels);
}

const char* failure_reason()
{
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown failure";
}

} // namespace image
