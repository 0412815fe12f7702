// The PNG writer of stb_image_write (libstb-dev), compiled once here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "glfw/screenshot.h"

namespace glfw2::screenshot {

bool write_png(const std::string& path, const picture& p)
{
    if (p.width <= 0 || p.height <= 0)
        return false;
    // OpenGL's rows are bottom-up.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), p.width, p.height, 3, p.rgb.data(), p.width * 3) != 0;
}

} // namespace glfw2::screenshot
