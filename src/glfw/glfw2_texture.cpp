// The GLFW 2.6 layer: LoadTexture2D, which GLFW 3 no longer has.
#include <GLFW/glfw3.h>

#include "glfw/glfw2.h"
#include "glfw/glfw2_image.h"
#include "glfw2_state.h"

namespace glfw2 {

namespace {

GLenum format_of(int components, int flags)
{
    switch (components) {
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return flags & alpha_map_bit ? GL_ALPHA : GL_LUMINANCE;
    }
}

// Uploads into the bound 2D texture with the caller's unpack alignment and mipmap
// generation restored afterwards.
void upload(const image::Image& img, int flags)
{
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool generate = (flags & build_mipmaps_bit) && detail::state.auto_mipmaps;
    GLint generating = GL_FALSE;
    if (generate) {
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generating);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    const GLenum format = format_of(img.components, flags);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), img.width, img.height, 0, format, GL_UNSIGNED_BYTE,
                 img.pixels);
    if (generate)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, generating);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

} // namespace

int LoadTexture2D(const char* name, int flags)
{
    if (!detail::window_open() || !name)
        return False;
    if (!detail::state.npot_textures)
        flags &= ~no_rescale_bit;
    // What OpenGL cannot take is refused before a byte is decoded: a header alone may claim
    // gigabytes of pixels.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    image::Image img;
    if (!image::read_tga(name, img, max_side))
        return False;
    if (!(flags & no_rescale_bit)
        && (image::next_power_of_two(img.width) > max_side || image::next_power_of_two(img.height) > max_side)) {
        image::free_pixels(img);
        return False;
    }
    // Rows bottom-up, as OpenGL counts them, unless the caller asks for the top first.
    if (!(flags & origin_ul_bit))
        image::flip_rows(img);
    const bool ok = (flags & no_rescale_bit) || image::rescale_to_powers_of_two(img);
    if (ok)
        upload(img, flags);
    image::free_pixels(img);
    return ok ? True : False;
}

} // namespace glfw2
