// A copy of stb_image as the module builds it: the five formats it reads, and every stbi_
// function with internal linkage (STB_IMAGE_STATIC), so this copy can never meet another one
// in the same executable. Include it in one source file of a program, where that program needs
// the decoder itself: the module (decoder.cpp) and the fuzz target. (The benchmark calls the
// module's own copy through image::bare instead: a second copy runs at another speed.)
//
// Its memory comes from image_allocation.h: zero-filled, so that pixels a decoder leaves
// unwritten (a truncated TGA or BMP, a JPEG scan that never comes) are black, never what the
// heap held before.
#include "image/image_allocation.h"
#define STBI_MALLOC(size) image::allocation::zeroed(size)
#define STBI_REALLOC_SIZED(block, old_size, new_size) image::allocation::grow_zeroed(block, old_size, new_size)
#define STBI_FREE(block) image::allocation::release(block)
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
