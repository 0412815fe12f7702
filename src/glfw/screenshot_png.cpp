// The PNG writer of stb_image_write (libstb-dev), compiled once here. The file itself is written
// here rather than by stbi_write_png, which does not look at the results of its writes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>

#include "glfw/screenshot.h"

namespace glfw2::screenshot {
namespace {

struct png_file {
    std::FILE* file;
    int error;
};

void write_to_file(void* context, void* data, int size)
{
    auto* out = static_cast<png_file*>(context);
    if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), out->file) != static_cast<size_t>(size))
        out->error = errno ? errno : EIO;
}

} // namespace

int write_png(const std::string& path, const picture& p)
{
    if (p.width <= 0 || p.height <= 0)
        return EINVAL;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return errno;
    png_file out{file, 0};
    // OpenGL's rows are bottom-up.
    stbi_flip_vertically_on_write(1);
    errno = 0;
    if (!stbi_write_png_to_func(write_to_file, &out, p.width, p.height, 3, p.rgb.data(), p.width * 3) && !out.error)
        out.error = ENOMEM; // the encoder's only failure is an allocation
    // Most write errors (a full disk) show only when the buffer is flushed, some only at close.
    if (std::fflush(file) != 0 && !out.error)
        out.error = errno;
    if (std::fclose(file) != 0 && !out.error)
        out.error = errno;
    return out.error;
}

} // namespace glfw2::screenshot
