#pragma once
// stbi_load and stbi_load_from_memory of the image module's own copy of stb_image, with nothing
// around them: the baseline the image benchmark holds stb_image.load against. It is compiled
// from the same copy with the same options and linked in place of the module's (a second copy
// elsewhere in a program is placed differently and runs a tenth faster or slower by that alone),
// but runs stb_image as it comes: memory as stb_image allocates it (not zero-filled), no size
// check, files read through stb's own reader. Free the pixels with image::free_pixels.
namespace image::bare {

unsigned char* stbi_load(const char* path, int* width, int* height, int* components, int req_components);
unsigned char* stbi_load_from_memory(const unsigned char* bytes, int length, int* width, int* height,
                                     int* components, int req_components);

} // namespace image::bare
