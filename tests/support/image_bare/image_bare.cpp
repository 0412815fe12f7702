// The image module's decoder compiled once more, with the entry points of its private copy of
// stb_image exposed (image_bare.h). A program that links this library ahead of the module uses
// it in place of the module's decoder, so both sides of the benchmark run one copy.
#include "../../../src/image/decoder.cpp"

#include "image_bare.h"

namespace image::bare {

// As stb_image comes: its memory not zero-filled.
unsigned char* stbi_load(const char* path, int* width, int* height, int* components, int req_components)
{
    const allocation::plain_scope plain;
    return ::stbi_load(path, width, height, components, req_components);
}

unsigned char* stbi_load_from_memory(const unsigned char* bytes, int length, int* width, int* height,
                                     int* components, int req_components)
{
    const allocation::plain_scope plain;
    return ::stbi_load_from_memory(bytes, length, width, height, components, req_components);
}

} // namespace image::bare
