// The module's one copy of stb_image (image/stb_image_copy.h), behind the functions of
// decoder.h.
#include "image/decoder.h"

#include <climits>
#include <cstdio>
#include <new>
#include <vector>

#include <sys/stat.h>

#include "image/jpeg_tables.h"

#include "stb_image_copy.h"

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
    if (const char* defect = jpeg_table_defect(bytes, length)) {
        stbi__g_failure_reason = defect;
        return d;
    }
    d.pixels = stbi_load_from_memory(bytes, static_cast<int>(length), &d.width, &d.height, &d.file_components,
                                     req_components);
    return refuse_empty(d);
}

namespace {

// The rest of file, from where it stands. A regular file is read into one block of its size.
std::vector<unsigned char> read_rest(std::FILE* file)
{
    std::vector<unsigned char> bytes;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size < INT_MAX)
        bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    constexpr std::size_t chunk = 1 << 16;
    for (;;) {
        const std::size_t used = bytes.size();
        if (used > INT_MAX)
            break; // too long for the decoder already: load_memory says so
        bytes.resize(used + chunk);
        const std::size_t got = std::fread(bytes.data() + used, 1, chunk, file);
        bytes.resize(used + got);
        if (got < chunk)
            break;
    }
    return bytes;
}

} // namespace

// A file that may be a JPEG (its first byte is 0xFF) is read whole and decoded from memory,
// so that it passes the same check of its tables as a string; any other goes to the decoder's
// own file reading, as stbi_load does it. Reading fails as the decoder's does: "can't fopen"
// when the file can't be opened, and what could be read is decoded when reading stops early.
decoded load_file(const char* path, int req_components)
{
    forget_failure();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        stbi__err("can't fopen", "Unable to open file");
        return decoded{};
    }
    decoded d;
    const int first = std::fgetc(file);
    if (first != EOF)
        std::ungetc(first, file); // not rewind: that fails on a pipe
    if (first == 0xFF) {
        std::vector<unsigned char> bytes;
        bool read = true;
        try {
            bytes = read_rest(file);
        } catch (const std::bad_alloc&) {
            // No memory for the file's bytes: the decoder's own failure when its memory runs out
            // (an exception must not reach Lua's C frames).
            read = false;
            stbi__err("outofmem", "Out of memory");
        }
        if (read)
            d = load_memory(bytes.data(), bytes.size(), req_components);
    } else {
        d.pixels = stbi_load_from_file(file, &d.width, &d.height, &d.file_components, req_components);
        d = refuse_empty(d);
    }
    std::fclose(file);
    return d;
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
