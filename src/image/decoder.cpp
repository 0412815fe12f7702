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

namespace {

// The decoder zero-fills what a truncated BMP or PSD lacks, so a header of zero width or
// height "decodes" to an image of no pixels. That is a corrupt file, and fails as the decoder
// fails a PNG of no pixels.
// A few failure paths of the decoder set no text: clear the last call's, so that a result
// never depends on an earlier image.
void forget_failure()
{
    stbi__g_failure_reason = nullptr;
}

decoded refuse_empty(decoded d)
{
    if (d.pixels && (d.width <= 0 || d.height <= 0)) {
        stbi_image_free(d.pixels);
        d.pixels = nullptr;
        stbi__err("0-pixel image", "Corrupt image");
    }
    return d;
}

} // namespace

decoded load_file(const char* path, int req_components)
{
    decoded d;
    forget_failure();
    d.pixels = stbi_load(path, &d.width, &d.height, &d.file_components, req_components);
    return refuse_empty(d);
}

decoded load_memory(const unsigned char* bytes, std::size_t length, int req_components)
{
    decoded d;
    forget_failure();
    // The decoder takes the length as an int: longer input is refused in the decoder's own
    // words rather than read through a truncated length.
    if (length > INT_MAX) {
        stbi__err("too large", "Image too large to decode");
        return d;
    }
    d.pixels = stbi_load_from_memory(bytes, static_cast<int>(length), &d.width, &d.height, &d.file_components,
                                     req_components);
    return refuse_empty(d);
}

void free_pixels(unsigned char* pixels)
{
    stbi_image_free(pixels);
}

const char* failure_reason()
{
    // Without a text, or with an empty one (the decoder names an unknown PNG chunk by its four
    // bytes, so its text is empty when the first of them is zero), a caller still gets words.
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "corrupt image";
}

} // namespace image
