// The image decoder's guards against corrupt JPEG Huffman tables, and the binding's handling
// of the decoder's buffer when Lua runs out of memory. Decoding itself is checked against an
// independent decoder by the Lua tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "image/decoder.h"
#include "image/jpeg_tables.h"
#include "image/stb_image_module.h"

// Only to make test images; the decoding under test is the module's.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

using bytes = std::vector<unsigned char>;

void append(void* context, void* data, int size)
{
    auto* out = static_cast<bytes*>(context);
    const auto* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

bytes pattern(int w, int h, int components)
{
    bytes pixels(static_cast<size_t>(w * h * components));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 37 + i / 7);
    return pixels;
}

bytes baseline_jpeg()
{
    bytes out;
    const bytes pixels = pattern(16, 16, 3);
    EXPECT_TRUE(stbi_write_jpg_to_func(append, &out, 16, 16, 3, pixels.data(), 90));
    return out;
}

bytes png(int w, int h, int components)
{
    bytes out;
    const bytes pixels = pattern(w, h, components);
    EXPECT_TRUE(stbi_write_png_to_func(append, &out, w, h, components, pixels.data(), w * components));
    return out;
}

// Offset of the first byte after the marker 0xFF code.
size_t after_marker(const bytes& data, unsigned char code)
{
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == code)
            return i + 2;
    ADD_FAILURE() << "no marker " << int(code);
    return 0;
}

const char* defect(const bytes& data)
{
    return image::jpeg_table_defect(data.data(), data.size());
}

// The decoder's answer for data: its failure text, or "" when it decoded.
std::string decode(const bytes& data)
{
    const image::decoded d = image::load_memory(data.data(), data.size(), 0);
    if (!d.pixels)
        return image::failure_reason();
    image::free_pixels(d.pixels);
    return "";
}

TEST(JpegTables, PassesWholeJpegsAndOtherFormats)
{
    EXPECT_EQ(nullptr, defect(baseline_jpeg()));
    EXPECT_EQ("", decode(baseline_jpeg()));
    EXPECT_EQ(nullptr, defect(png(4, 4, 3)));
    EXPECT_EQ(nullptr, defect(bytes{}));
    EXPECT_EQ(nullptr, defect(bytes{0xFF, 0xFF, 0xFF}));
}

TEST(JpegTables, RefusesATableOfMoreThan256Codes)
{
    bytes jpeg = baseline_jpeg();
    // The first table's 16 counts follow the length and the class/slot byte.
    const size_t counts = after_marker(jpeg, 0xC4) + 3;
    bytes over = jpeg;
    std::memset(&over[counts], 0, 16);
    over[counts + 15] = 255;
    over[counts + 14] = 2;
    EXPECT_STREQ("bad DHT header", defect(over));
    EXPECT_EQ("bad DHT header", decode(over)); // never reaches the decoder

    // A table of exactly 256 codes (255 of 9 bits, one of 10) in a segment of its own.
    bytes full = {0xFF, 0xC4, 0x01, 0x13, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1, 0, 0, 0, 0, 0, 0};
    for (int value = 0; value < 256; ++value)
        full.push_back(static_cast<unsigned char>(value));
    bytes with_full(jpeg.begin(), jpeg.begin() + 2);
    with_full.insert(with_full.end(), full.begin(), full.end());
    with_full.insert(with_full.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_EQ(nullptr, defect(with_full));
    EXPECT_EQ("", decode(with_full));
}

TEST(JpegTables, RefusesAScanThatUsesAnUndefinedTable)
{
    bytes jpeg = baseline_jpeg();
    // The scan header: length, component count, then (component id, DC/AC table slots) pairs.
    const size_t first_component = after_marker(jpeg, 0xDA) + 3;
    for (unsigned char slots : {0x30, 0x03, 0x22}) {
        bytes scan = jpeg;
        scan[first_component + 1] = slots;
        EXPECT_STREQ("bad huffman code", defect(scan)) << int(slots);
        EXPECT_EQ("bad huffman code", decode(scan)) << int(slots);
    }
}

TEST(JpegTables, SkipsSegmentPayloadsAndFindsTablesAfterPadding)
{
    const bytes jpeg = baseline_jpeg();
    // An APP1 segment whose payload looks like a DHT of too many codes is skipped whole.
    bytes app = {0xFF, 0xE1, 0x00, 0x16, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    app.resize(app.size() + 15, 0xFF);
    bytes with_app(jpeg.begin(), jpeg.begin() + 2);
    with_app.insert(with_app.end(), app.begin(), app.end());
    with_app.insert(with_app.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_EQ(nullptr, defect(with_app));
    EXPECT_EQ("", decode(with_app));

    // Padding between segments is scanned, as the decoder scans it.
    bytes padded(jpeg.begin(), jpeg.begin() + 2);
    padded.insert(padded.end(), {0x00, 0x12, 0xFF, 0xFF, 0xC4, 0x00, 0x13, 0x00});
    padded.resize(padded.size() + 16, 0x20);
    EXPECT_STREQ("bad DHT header", defect(padded));
}

// A Lua allocator that refuses every block over a limit.
constexpr size_t block_limit = 4096;

void* limited_alloc(void*, void* block, size_t, size_t new_size)
{
    if (new_size == 0) {
        std::free(block);
        return nullptr;
    }
    return new_size > block_limit ? nullptr : std::realloc(block, new_size);
}

// A file that may be a JPEG is read whole before decoding; memory running out there fails as
// the decoder fails when its own runs out, and never as an exception into Lua's C frames.
TEST(ImageDecoder, MemoryRunningOutWhileReadingAFileIsOutofmem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#else
    char path[] = "/tmp/image_decoder_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    const unsigned char first = 0xFF;
    ASSERT_EQ(1, write(fd, &first, 1));
    ASSERT_EQ(0, ftruncate(fd, 1L << 30)); // sparse: 1 GiB that takes no disk
    close(fd);

    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(nullptr, statm);
    ASSERT_EQ(1, std::fscanf(statm, "%ld", &pages));
    std::fclose(statm);
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &old));
    const rlimit tight{static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20), old.rlim_max};
    if (old.rlim_max != RLIM_INFINITY && tight.rlim_cur > old.rlim_max) {
        unlink(path);
        GTEST_SKIP() << "the address space is limited already";
    }
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    const image::decoded d = image::load_file(path, 0);
    setrlimit(RLIMIT_AS, &old);
    unlink(path);

    EXPECT_EQ(nullptr, d.pixels);
    EXPECT_STREQ("outofmem", image::failure_reason());
#endif
}

TEST(StbImageBinding, OutOfMemoryForThePixelsIsTheLibrarysErrorAndFreesTheBuffer)
{
    lua_State* L = lua_newstate(limited_alloc, nullptr);
    ASSERT_NE(nullptr, L);
    lua_pushcfunction(L, luaopen_stb_image);
    ASSERT_EQ(0, lua_pcall(L, 0, 1, 0));
    const bytes image = png(40, 40, 3); // 4800 pixel bytes, past the limit
    ASSERT_LT(image.size(), block_limit);

    lua_getfield(L, -1, "load_from_string");
    lua_pushlstring(L, reinterpret_cast<const char*>(image.data()), image.size());
    EXPECT_EQ(LUA_ERRMEM, lua_pcall(L, 1, LUA_MULTRET, 0));
    lua_settop(L, 1);

    // Asked for one component, the same image fits.
    lua_getfield(L, -1, "load_from_string");
    lua_pushlstring(L, reinterpret_cast<const char*>(image.data()), image.size());
    lua_pushinteger(L, 1);
    ASSERT_EQ(0, lua_pcall(L, 2, LUA_MULTRET, 0));
    EXPECT_EQ(40u * 40u, lua_objlen(L, 2));
    // The leak checker of the sanitizer build sees any buffer left behind.
    lua_close(L);
}

} // namespace
