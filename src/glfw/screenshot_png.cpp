// The PNG writer of stb_image_write (libstb-dev), compiled once here. The file itself is written
// here rather than by stbi_write_png, which does not look at the results of its writes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "common/no_sigpipe.h"
#include "glfw/screenshot.h"

namespace glfw2::screenshot {
namespace {

void append(void* context, void* data, int size)
{
    auto& out = *static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

} // namespace

int write_png(const std::string& path, const picture& p)
{
    if (p.width <= 0 || p.height <= 0)
        return EINVAL;
    // Encoded first, so that a failure leaves an existing file as it was.
    std::vector<unsigned char> png;
    // OpenGL's rows are bottom-up.
    stbi_flip_vertically_on_write(1);
    try {
        if (!stbi_write_png_to_func(append, &png, p.width, p.height, 3, p.rgb.data(), p.width * 3))
            return ENOMEM; // the encoder's only failure is an allocation
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    // A pipe whose reader has gone is a failed write, reported, not the end of the game.
    const common::no_sigpipe quiet;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return errno;
    int error = 0;
    if (std::fwrite(png.data(), 1, png.size(), file) != png.size())
        error = errno ? errno : EIO;
    // Most write errors (a full disk) show only when the buffer is flushed, some only at close.
    if (std::fflush(file) != 0 && !error)
        error = errno;
    if (std::fclose(file) != 0 && !error)
        error = errno;
    return error;
}

} // namespace glfw2::screenshot
