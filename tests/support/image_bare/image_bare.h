#pragma once
// stbi_load and stbi_load_from_memory of the image module's own copy of stb_image, with nothing
// around them: the baseline the image benchmark holds stb_image.load against, run on the very
// same machine code (a second copy of the decoder elsewhere in a program is placed differently
// and runs a tenth faster or slower by that alone), with the decoder's memory as stb_image
// allocates it (not zero-filled) and no size check. Free the pixels with image::free_pixels.
namespace image::bare {

unsigned char* stbi_load(const char* path, int* width, int* height, int* components, int req_components);
unsigned char* stbi_load_from_memory(const unsigned char* bytes, int length, int* width, int* height,
                                     int* components, int req_components);

} // namespace image::bare
