// The module's one copy of stb_image (image/stb_image_copy.h), behind the functions of
// decoder.h.
#include "image/decoder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/regular_file.h"
#include "image/input_bounds.h"
#include "image/jpeg_tables.h"
#include "image/png_chunks.h"

#include "stb_image_copy.h"

namespace image {

namespace {

// The failure of an image over the limits of decoder.h.
const char* const too_large_text = "too large (more than 32768 pixels a side or 1 GiB of pixels)";
static_assert(max_side == 32768 && max_bytes == std::size_t{1} << 30, "too_large_text names the limits");
// The failure of an image whose header claims more pixels than its file could hold
// (input_bounds.h).
const char* const too_large_for_file_text = "too large (more pixels than the file's bytes can hold)";
// The failure of a PNG whose data inflates to far more than its image takes (input_bounds.h).
const char* const too_much_data_text = "too much image data (more than its pixels take)";
// The most bytes the decoder takes: it counts them in an int.
constexpr std::uint64_t most_input = INT_MAX;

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

namespace {

// Refuses, from the header alone, an image over the limits of decoder.h, or one of more pixels
// than its bytes can encode (input_bounds.h): a few bytes of header may claim gigabytes of
// pixels, which the decoder would make, zero-filled, out of nothing. Input whose header
// stb_image cannot read goes on to the decoder, which then fails on it or meets the
// allocation backstop of image_allocation.h.
// *most_growth: how far the decoder may grow a block as the input leads it (image_allocation.h):
// a PNG's data chunks, gathered, take at most twice the file's size, and their inflated data
// at most twice the filtered rows, as the decoder doubles its first guess; what inflates past
// both is no PNG's image, however many bytes it fills (deflate makes 1032 of each).
bool over_limits(const unsigned char* bytes, int length, int req_components, int max_image_side,
                 std::size_t* most_growth)
{
    *most_growth = allocation::most_block_bytes;
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &components)) {
        forget_failure();
        return false;
    }
    // A BMP's header gives a negative height for rows stored top first; the decoder takes its
    // absolute value, which for -2^31 is undefined: that one is over the limit too.
    // A grey or RGB PNG's header gives no alpha channel, but a transparency chunk adds one.
    if ((components == 1 || components == 3) && png_transparency_first(bytes, static_cast<std::size_t>(length)))
        ++components;
    const long long w = std::llabs(width), h = std::llabs(height);
    const long long widest = components > req_components ? components : req_components;
    if (w > max_image_side || h > max_image_side || w * h * widest > static_cast<long long>(max_bytes)) {
        stbi__g_failure_reason = too_large_text;
        return true;
    }
    if (least_file_bytes(bytes, static_cast<std::size_t>(length), w, h) > static_cast<std::uint64_t>(length)) {
        stbi__g_failure_reason = too_large_for_file_text;
        return true;
    }
    if (const std::uint64_t rows = png_filtered_bytes(bytes, static_cast<std::size_t>(length), w, h)) {
        const std::uint64_t most = 2 * std::max<std::uint64_t>(rows, static_cast<std::uint64_t>(length)) + (64 << 10);
        *most_growth = static_cast<std::size_t>(std::min<std::uint64_t>(most, allocation::most_block_bytes));
    }
    return false;
}

decoded decode_memory(const unsigned char* bytes, std::size_t length, int req_components, int max_image_side)
{
    decoded d;
    forget_failure();
    // The decoder takes the length as an int: longer input (where the decoder could read it all,
    // decoder_reach) is refused in the decoder's own words rather than read through a truncated
    // length.
    if (length > most_input) {
        stbi__err("too large", "Image too large to decode");
        return d;
    }
    if (const char* defect = jpeg_table_defect(bytes, length)) {
        stbi__g_failure_reason = defect;
        return d;
    }
    if (const char* defect = png_chunk_defect(bytes, length)) {
        stbi__g_failure_reason = defect;
        return d;
    }
    std::size_t most_growth = 0;
    if (over_limits(bytes, static_cast<int>(length), req_components, max_image_side, &most_growth))
        return d;
    {
        const allocation::growth_scope growth(most_growth);
        d.pixels = stbi_load_from_memory(bytes, static_cast<int>(length), &d.width, &d.height, &d.file_components,
                                         req_components);
        if (!d.pixels && growth.grown_past())
            stbi__g_failure_reason = too_much_data_text;
    }
    // The decoder's own size limits (2^24 a side, 2^31 bytes), met where the header check could
    // not read the header: the same failure, in the same words.
    if (!d.pixels && stbi__g_failure_reason && std::strcmp(stbi__g_failure_reason, "too large") == 0)
        stbi__g_failure_reason = too_large_text;
    return refuse_empty(d);
}

// A file read in place, for decoder_reach.
class file_input final : public input {
public:
    explicit file_input(int fd) : fd_(fd) {}
    std::size_t read(std::uint64_t offset, unsigned char* to, std::size_t n) override
    {
        return common::read_at(fd_, offset, to, n);
    }
    std::uint64_t next_data(std::uint64_t offset) override
    {
        // Past the last data (ENXIO) the file is a hole to its end; without holes, data is
        // everywhere.
#ifdef _WIN32
        return offset; // no portable way to find a sparse file's holes there
#else
        const off_t data = lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
        if (data >= 0)
            return static_cast<std::uint64_t>(data);
        struct stat info;
        if (errno == ENXIO && fstat(fd_, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > offset)
            return static_cast<std::uint64_t>(info.st_size);
        return offset;
#endif
    }

private:
    int fd_;
};

// The file as far as the decoder can read it (decoder_reach): what lies past that is never
// read. "can't fopen" when it cannot be opened; a name that is not a regular file (a folder, a
// device, a FIFO) reads as no bytes at all, so the decoder finds no image type; "too large"
// when the decoder could read more than it takes, told without reading; "outofmem" when the
// bytes do not fit in memory (what could be read is kept).
bool read_file(const char* path, std::vector<unsigned char>& bytes)
{
    forget_failure();
    bool not_regular = false;
    const int fd = common::open_regular_file(path, &not_regular);
    if (fd < 0) {
        if (not_regular)
            return true;
        stbi__err("can't fopen", "Unable to open file");
        return false;
    }
    file_input in(fd);
    const std::uint64_t want = std::min(decoder_reach(in, most_input), most_input + 1);
    struct stat info;
    const std::uint64_t size = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    bool read = true;
    if (want > most_input && size > most_input) {
        stbi__err("too large", "Image too large to decode");
        read = false;
    } else {
        try {
            // One byte more than the file's size shows a file that has grown since.
            bytes.resize(static_cast<std::size_t>(std::min(want, size + 1)));
            std::size_t got = 0;
            for (;;) {
                got += common::read_at(fd, got, bytes.data() + got, bytes.size() - got);
                if (got < bytes.size() || bytes.size() == want)
                    break;
                bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, bytes.size() * 2 + (64 << 10))));
            }
            bytes.resize(got);
        } catch (const std::bad_alloc&) {
            // An exception must not reach Lua's C frames.
            read = false;
            stbi__err("outofmem", "Out of memory");
        }
    }
    close(fd);
    return read;
}

} // namespace

// Bytes past the decoder's reach are left out here as a file's are never read, so that a file
// and a string of its bytes give the same results whatever follows the image.
decoded load_memory(const unsigned char* bytes, std::size_t length, int req_components)
{
    const std::uint64_t reach = decoder_reach(bytes, length, most_input);
    return decode_memory(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(length, reach)), req_components,
                         max_side);
}

// The file is read (as far as the decoder can reach) and decoded from memory, so that a file
// and a string of its bytes take the very same path: the decoder's own file reading treats
// data that runs short differently from its memory reading.
decoded load_file(const char* path, int req_components)
{
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes))
        return decoded{};
    return decode_memory(bytes.data(), bytes.size(), req_components, max_side);
}

decoded load_tga_file(const char* path, int max_image_side)
{
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes))
        return decoded{};
    // A TGA's second byte (the colour map type) is 0 or 1; in a JPEG, PNG, BMP or PSD it is
    // not, so this test keeps the decoder to TGA alone.
    stbi__context context;
    stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size() > INT_MAX ? INT_MAX : bytes.size()));
    if (!stbi__tga_test(&context)) {
        stbi__err("not a TGA", "Image not of TGA type");
        return decoded{};
    }
    return decode_memory(bytes.data(), bytes.size(), 0, max_image_side < max_side ? max_image_side : max_side);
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
