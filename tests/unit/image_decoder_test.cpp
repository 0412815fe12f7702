// The image decoder's guards against corrupt JPEG Huffman tables, and the binding's handling
// of the decoder's buffer when Lua runs out of memory. Decoding itself is checked against an
// independent decoder by the Lua tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "image/decoder.h"
#include "image/input_bounds.h"
#include "image/jpeg_tables.h"
#include "image/png_chunks.h"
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

// --- PNG chunk lengths ---------------------------------------------------------------------

// Offset of the first chunk of type name in a PNG.
size_t png_chunk(const bytes& data, const char* name)
{
    size_t at = 8;
    while (at + 8 <= data.size() && std::memcmp(&data[at + 4], name, 4) != 0)
        at += 12 + (size_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]);
    EXPECT_LT(at, data.size()) << "no chunk " << name;
    return at;
}

void set_length(bytes& data, size_t chunk, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        data[chunk + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
}

TEST(PngChunks, RefusesADataChunkLongerThanTheFileAndNothingElse)
{
    const bytes whole = png(8, 8, 4);
    const size_t idat = png_chunk(whole, "IDAT");
    struct {
        const char* what;
        bytes data;
        const char* defect;
    } cases[] = {
        {"a whole PNG", whole, nullptr},
        {"a PNG cut inside its data chunk", bytes(whole.begin(), whole.begin() + static_cast<long>(idat + 20)), "outofdata"},
        {"a data chunk one byte longer than the file", whole, "outofdata"},
        {"a data chunk of nearly 4 GiB", whole, "outofdata"},
        {"a data chunk that leaves no room for its check value", whole, nullptr},
        {"a header chunk longer than the file", whole, nullptr},
        {"no PNG signature", bytes(whole.begin() + 1, whole.end()), nullptr},
        {"the signature alone", bytes(whole.begin(), whole.begin() + 8), nullptr},
    };
    set_length(cases[2].data, idat, static_cast<uint32_t>(whole.size() - idat - 8 + 1));
    set_length(cases[3].data, idat, 0xFFFFFFF0u);
    set_length(cases[4].data, idat, static_cast<uint32_t>(whole.size() - idat - 8 - 2));
    set_length(cases[5].data, 8, 0x7FFFFFFFu);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* found = image::png_chunk_defect(c.data.data(), c.data.size());
        if (c.defect)
            EXPECT_STREQ(c.defect, found);
        else
            EXPECT_EQ(nullptr, found);
        // The decoder fails whatever the check passes here, except the whole file.
        EXPECT_EQ(c.data == whole, decode(c.data).empty()) << decode(c.data);
    }
}

// Fifty bytes that claim 1.75 GiB of image data cost no more memory than the file.
TEST(PngChunks, AClaimedLengthReservesNoMemory)
{
    const bytes small = png(3, 2, 4);
    bytes claim(small.begin(), small.begin() + static_cast<long>(png_chunk(small, "IDAT") + 20));
    set_length(claim, png_chunk(small, "IDAT"), 0x70000000u);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ("outofdata", decode(claim));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes of peak memory more";
}

// --- Damaged files: what the decoder does not write is zero -------------------------------

// Leaves pattern in freed heap blocks of about size bytes and in the stack below the caller,
// where the next decode would find them if it read memory it never wrote.
__attribute__((noinline)) void dirty_stack(unsigned char pattern)
{
    volatile unsigned char junk[1 << 16];
    for (size_t i = 0; i < sizeof junk; ++i)
        junk[i] = pattern;
}

void dirty_heap(size_t size, unsigned char pattern)
{
    std::vector<void*> blocks;
    for (size_t s : {size, size + 16, size / 2, size * 2, size_t{1024}, size_t{4096}}) {
        void* block = std::malloc(s);
        std::memset(block, pattern, s);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
}

// The pixels of data decoded after both kinds of memory were filled with pattern; "" when
// the decoder refuses it.
std::string decode_after(const bytes& data, size_t size_hint, unsigned char pattern)
{
    dirty_heap(size_hint, pattern);
    dirty_stack(pattern);
    const image::decoded d = image::load_memory(data.data(), data.size(), 0);
    if (!d.pixels)
        return "";
    const size_t n = static_cast<size_t>(d.width) * d.height * d.file_components;
    std::string pixels(reinterpret_cast<const char*>(d.pixels), n);
    image::free_pixels(d.pixels);
    return pixels;
}

bytes uncompressed_tga(int w, int h, int components)
{
    bytes out;
    stbi_write_tga_with_rle = 0;
    const bytes pixels = pattern(w, h, components);
    EXPECT_TRUE(stbi_write_tga_to_func(append, &out, w, h, components, pixels.data()));
    stbi_write_tga_with_rle = 1;
    return out;
}

// A run-length TGA of the pattern: no two neighbours alike, so each row is one packet of raw
// pixels (a count byte, then the row), bottom row first.
bytes rle_tga(int w, int h, int components)
{
    bytes out;
    const bytes pixels = pattern(w, h, components);
    EXPECT_TRUE(stbi_write_tga_to_func(append, &out, w, h, components, pixels.data()));
    EXPECT_EQ(static_cast<size_t>(18 + h * (1 + w * components)), out.size());
    return out;
}

// An 8-bit BMP, 4 x 2, whose palette holds 2 colours and whose pixels use indices 0, 1, 200, 255.
bytes bmp_with_short_palette()
{
    bytes b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, // file header, pixels at 62
               40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, // info header
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
               10, 20, 30, 0, 40, 50, 60, 0, // the palette
               0, 1, 200, 255, 255, 200, 1, 0}; // two rows
    return b;
}

// A progressive JPEG that ends (EOI) after its first scan: the coefficients of the later scans
// never arrive. (The file's next segment after its first scan is a DHT.)
bytes progressive_jpeg_of_one_scan()
{
    std::FILE* f = std::fopen(IMAGE_CORPUS "/grey_progressive.jpg", "rb");
    EXPECT_NE(nullptr, f);
    bytes data(1 << 16);
    data.resize(f ? std::fread(data.data(), 1, data.size(), f) : 0);
    if (f)
        std::fclose(f);
    const size_t first_scan = after_marker(data, 0xDA);
    const bytes rest(data.begin() + static_cast<long>(first_scan), data.end());
    data.resize(first_scan + after_marker(rest, 0xC4) - 2);
    data.push_back(0xFF);
    data.push_back(0xD9);
    return data;
}

TEST(DamagedImages, PixelsTheDecoderDoesNotWriteAreZeroWhateverMemoryHeld)
{
    // A run-length TGA cut short: 18 header bytes, 10 whole rows of 97 bytes and 12 bytes of
    // the next. (An uncompressed TGA cut short that much holds too few bytes for its pixels,
    // and is refused.)
    bytes tga = rle_tga(32, 32, 3);
    tga.resize(1000);
    const struct {
        const char* name;
        bytes data;
    } cases[] = {
        {"truncated TGA", tga},
        {"BMP indices past its palette", bmp_with_short_palette()},
        {"progressive JPEG of its first scan alone", progressive_jpeg_of_one_scan()},
    };
    for (const auto& c : cases) {
        for (size_t size_hint : {size_t{527}, size_t{3072}}) {
            const std::string first = decode_after(c.data, size_hint, 0xAA);
            ASSERT_NE("", first) << c.name << ": " << image::failure_reason();
            EXPECT_EQ(first, decode_after(c.data, size_hint, 0x55)) << c.name;
        }
    }

    // The TGA's rows that are not in the file are zero; the rows it has are its own. The file
    // stores the bottom row first, so the top rows are the missing ones (and the row cut short
    // lies between).
    const std::string pixels = decode_after(tga, 3072, 0xAA);
    const size_t row = 32 * 3, present = (1000 - 18) / (row + 1) * row, missing = 3072 - present - row;
    EXPECT_EQ(missing, static_cast<size_t>(std::count(pixels.begin(), pixels.begin() + missing, '\0')));
    const bytes source = pattern(32, 32, 3);
    EXPECT_EQ(0, std::memcmp(source.data() + 3072 - present, pixels.data() + 3072 - present, present));

    // The BMP's indices past its palette give black.
    const std::string bmp = decode_after(bmp_with_short_palette(), 24, 0xAA);
    // Rows from the top: indices 255 200 1 0, then 0 1 200 255 (the file stores the bottom row first).
    const std::string colour0 = "\x1e\x14\x0a", colour1 = "\x3c\x32\x28";
    EXPECT_EQ(std::string(6, '\0') + colour1 + colour0 + colour0 + colour1 + std::string(6, '\0'), bmp);
}

TEST(DamagedImages, AFileAndAStringOfItsBytesDecodeAlike)
{
    char path[] = "/tmp/image_decoder_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    close(fd);
    bytes tga = rle_tga(16, 16, 4);
    tga.resize(300);
    for (const bytes& data : {tga, bmp_with_short_palette(), progressive_jpeg_of_one_scan()}) {
        std::FILE* f = std::fopen(path, "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        const image::decoded from_file = image::load_file(path, 0);
        const image::decoded from_memory = image::load_memory(data.data(), data.size(), 0);
        ASSERT_TRUE(from_file.pixels && from_memory.pixels);
        ASSERT_EQ(from_file.width * from_file.height * from_file.file_components,
                  from_memory.width * from_memory.height * from_memory.file_components);
        EXPECT_EQ(0, std::memcmp(from_file.pixels, from_memory.pixels,
                                 static_cast<size_t>(from_file.width * from_file.height * from_file.file_components)));
        image::free_pixels(from_file.pixels);
        image::free_pixels(from_memory.pixels);
    }
    unlink(path);
}

// --- The size limit, from the header -----------------------------------------------------

// An RLE TGA header of w x h pixels of the given bits, and run packets of 128 pixels each.
bytes tga_header(int w, int h, int bits, int packets = 1)
{
    bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
               static_cast<unsigned char>(h), static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(bits), 0x20};
    for (int i = 0; i < packets; ++i)
        b.insert(b.end(), {0xFF, 1, 2, 3, 4});
    return b;
}

TEST(ImageSizeLimit, RefusesFromTheHeaderWhatExceedsASideOrTheBytes)
{
    const std::string too_large = "too large (more than 32768 pixels a side or 1 GiB of pixels)";
    const struct {
        int w, h, bits, req_components;
        bool refused;
        int packets = 1;
    } cases[] = {
        {32768, 1, 32, 0, false, 256},
        {32769, 1, 8, 0, true}, // a side too long, however few bytes
        {1, 32769, 8, 0, true},
        {16384, 16385, 32, 0, true},  // just over 1 GiB
        {32768, 32768, 8, 4, true},   // 1 GiB of grey, but 4 GiB as the RGBA asked for
        {65535, 65535, 32, 0, true},  // 17 GB claimed by 23 bytes
    };
    for (const auto& c : cases) {
        const bytes header = tga_header(c.w, c.h, c.bits, c.packets);
        const image::decoded d = image::load_memory(header.data(), header.size(), c.req_components);
        if (c.refused) {
            EXPECT_EQ(nullptr, d.pixels) << c.w << "x" << c.h;
            EXPECT_EQ(too_large, image::failure_reason()) << c.w << "x" << c.h;
        } else {
            EXPECT_NE(nullptr, d.pixels) << c.w << "x" << c.h << ": " << image::failure_reason();
        }
        image::free_pixels(d.pixels);
    }
}

TEST(ImageSizeLimit, ABmpOfHeightMinus2To31IsTooLarge)
{
    bytes bmp = bmp_with_short_palette();
    const unsigned char height[] = {0, 0, 0, 0x80};
    std::memcpy(&bmp[22], height, 4);
    const image::decoded d = image::load_memory(bmp.data(), bmp.size(), 0);
    EXPECT_EQ(nullptr, d.pixels);
    EXPECT_EQ(0, std::strncmp("too large", image::failure_reason(), 9));
}

// An empty IDAT chunk before the image data is valid, and changes nothing.
TEST(DamagedImages, APngWithAnEmptyFirstDataChunkDecodes)
{
    const bytes plain = png(4, 4, 3);
    const size_t idat = png_chunk(plain, "IDAT");
    ASSERT_LT(idat, plain.size());
    bytes with_empty(plain.begin(), plain.begin() + static_cast<long>(idat));
    for (unsigned char c : bytes{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E})
        with_empty.push_back(c);
    with_empty.insert(with_empty.end(), plain.begin() + static_cast<long>(idat), plain.end());
    const image::decoded a = image::load_memory(plain.data(), plain.size(), 0);
    const image::decoded b = image::load_memory(with_empty.data(), with_empty.size(), 0);
    ASSERT_TRUE(a.pixels && b.pixels) << image::failure_reason();
    EXPECT_EQ(0, std::memcmp(a.pixels, b.pixels, 4 * 4 * 3));
    image::free_pixels(a.pixels);
    image::free_pixels(b.pixels);
}

// --- What a file can cost: read as far as the decoder reaches, pixels its bytes can hold ----

void write_file(const char* path, const bytes& data)
{
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// The result of a decode as text: "W x H x N" and a 64-bit FNV-1a hash of the pixels, or the
// failure's reason.
std::string outcome(const image::decoded& d)
{
    if (!d.pixels)
        return image::failure_reason();
    const size_t n = static_cast<size_t>(d.width) * d.height * d.file_components;
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ d.pixels[i]) * 0x100000001b3u;
    image::free_pixels(d.pixels);
    return std::to_string(d.width) + " x " + std::to_string(d.height) + " x " + std::to_string(d.file_components) +
        ", pixels " + std::to_string(hash);
}

std::string memory_outcome(const bytes& data)
{
    return outcome(image::load_memory(data.data(), data.size(), 0));
}

long peak_kilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void put_be(bytes& b, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
}

void append_le(bytes& b, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void append_be(bytes& b, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 1-bit BMP of w x claimed_h pixels (two colours) holding stored_h rows.
bytes one_bit_bmp(int w, int claimed_h, int stored_h)
{
    const uint32_t stride = static_cast<uint32_t>((w + 31) / 32 * 4), offset = 14 + 40 + 8;
    bytes b = {'B', 'M'};
    append_le(b, offset + stride * static_cast<uint32_t>(stored_h), 4);
    append_le(b, 0, 4);
    append_le(b, offset, 4);
    for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(claimed_h)})
        append_le(b, v, 4);
    append_le(b, 1, 2); // planes
    append_le(b, 1, 2); // bits a pixel
    for (uint32_t v : {0u, stride * static_cast<uint32_t>(stored_h), 0u, 0u, 2u, 0u})
        append_le(b, v, 4);
    b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    for (uint32_t i = 0; i < stride * static_cast<uint32_t>(stored_h); ++i)
        b.push_back(static_cast<unsigned char>(0xA5 ^ i));
    return b;
}

// An RGB PSD of w x h in PackBits, every channel in runs of 128 (2 bytes each), the densest
// it can be; only the first `channels_stored` channels' runs are there.
bytes packbits_psd(int w, int h, int channels_stored)
{
    bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    append_be(b, 3, 2);
    append_be(b, static_cast<uint32_t>(h), 4);
    append_be(b, static_cast<uint32_t>(w), 4);
    append_be(b, 8, 2);
    append_be(b, 3, 2); // RGB
    for (int section = 0; section < 3; ++section)
        append_be(b, 0, 4);
    append_be(b, 1, 2); // PackBits
    for (int row = 0; row < h * 3; ++row)
        append_be(b, static_cast<uint32_t>((w + 127) / 128 * 2), 2);
    for (int channel = 0; channel < channels_stored; ++channel)
        for (int run = 0; run < w * h / 128; ++run)
            b.insert(b.end(), {0x81, static_cast<unsigned char>(40 * channel + run)});
    return b;
}

// A run-length TGA of w x h grey in runs of 128 pixels (2 bytes each), the densest it can be,
// less its last `missing` runs.
bytes densest_tga(int w, int h, int missing)
{
    bytes b = tga_header(w, h, 8, 0);
    b[2] = 11; // run-length grey
    for (int run = 0; run < w * h / 128 - missing; ++run)
        b.insert(b.end(), {0xFF, static_cast<unsigned char>(run)});
    return b;
}

// A baseline JPEG that claims w x h and ends a few bytes into its entropy-coded data, where
// the decoder would make every block out of zero bits.
bytes jpeg_claiming(int w, int h)
{
    bytes jpeg = baseline_jpeg();
    const size_t frame = after_marker(jpeg, 0xC0);
    put_be(jpeg, frame + 3, static_cast<uint32_t>(h), 2);
    put_be(jpeg, frame + 5, static_cast<uint32_t>(w), 2);
    const size_t scan = after_marker(jpeg, 0xDA);
    jpeg.resize(scan + (jpeg[scan] << 8 | jpeg[scan + 1]) + 4);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// jpeg with a comment segment after its start of image, so that it takes size bytes.
bytes padded_jpeg(bytes jpeg, size_t size)
{
    const size_t room = size - jpeg.size() - 4;
    bytes comment = {0xFF, 0xFE, static_cast<unsigned char>((room + 2) >> 8), static_cast<unsigned char>(room + 2)};
    comment.resize(comment.size() + room, 'c');
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    return jpeg;
}

// A PNG of w x h grey pixels whose one data chunk inflates to inflated; with transparent, a
// transparency chunk (grey 0 transparent) comes before it.
bytes png_inflating_to(uint32_t w, uint32_t h, bytes inflated, bool transparent = false)
{
    int length = 0;
    unsigned char* data = stbi_zlib_compress(inflated.data(), static_cast<int>(inflated.size()), &length, 8);
    bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const unsigned char* body, size_t n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(n >> shift));
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body, body + n);
        out.insert(out.end(), 4, 0); // the decoder does not check the CRC
    };
    const unsigned char header[13] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                      static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w),
                                      static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                      static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h),
                                      8, 0, 0, 0, 0};
    chunk("IHDR", header, sizeof header);
    const unsigned char transparent_grey[2] = {0, 0};
    if (transparent)
        chunk("tRNS", transparent_grey, sizeof transparent_grey);
    chunk("IDAT", data, static_cast<size_t>(length));
    chunk("IEND", nullptr, 0);
    STBIW_FREE(data);
    return out;
}

TEST(FileCost, RefusesAHeaderClaimingMorePixelsThanItsBytesCanHold)
{
    const std::string refused = "too large (more pixels than the file's bytes can hold)";
    bytes truncated_tga = uncompressed_tga(64, 64, 3);
    truncated_tga.resize(truncated_tga.size() / 2);
    bytes tall_png = png(8, 8, 3);
    put_be(tall_png, 20, 32768, 4); // IHDR's height
    const struct {
        const char* name;
        bytes data;
        bool loads;
    } cases[] = {
        {"a run-length TGA of 4096 x 4096 RGBA in 23 bytes", tga_header(4096, 4096, 32), false},
        {"the densest run-length TGA, 2048 x 2048 grey", densest_tga(2048, 2048, 0), true},
        {"the same less 10 of its runs", densest_tga(2048, 2048, 10), false},
        {"an uncompressed TGA", uncompressed_tga(64, 64, 3), true},
        {"the same cut to half", truncated_tga, false},
        {"a 1-bit BMP of 256 x 64", one_bit_bmp(256, 64, 64), true},
        {"the same claiming 256 x 128", one_bit_bmp(256, 128, 64), false},
        {"the densest PackBits PSD, 256 x 256", packbits_psd(256, 256, 3), true},
        {"the same with one channel of three", packbits_psd(256, 256, 1), false},
        {"a baseline JPEG", baseline_jpeg(), true},
        {"a progressive JPEG of its first scan alone", progressive_jpeg_of_one_scan(), true},
        {"a baseline JPEG claiming 4096 x 4096 that ends at once", jpeg_claiming(4096, 4096), false},
        // 4:2:0: 128 x 128 blocks of luma and 64 x 64 of each chroma component, a bit each.
        {"a baseline JPEG claiming 1024 x 1024 in 2000 bytes, its blocks taking 3072",
         padded_jpeg(jpeg_claiming(1024, 1024), 2000), false},
        {"the same in 3100 bytes", padded_jpeg(jpeg_claiming(1024, 1024), 3100), true},
        {"a PNG", png(8, 8, 3), true},
        {"the same claiming 8 x 32768", tall_png, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = memory_outcome(c.data);
        if (c.loads)
            EXPECT_NE(std::string::npos, result.find(" x ")) << result;
        else
            EXPECT_EQ(refused, result);
    }
    // From a file, and as a texture file, alike.
    char path[] = "/tmp/image_decoder_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    close(fd);
    write_file(path, cases[0].data);
    EXPECT_EQ(refused, outcome(image::load_file(path, 0)));
    EXPECT_EQ(refused, outcome(image::load_tga_file(path, 16384)));
    unlink(path);
}

// The decoder inflates all that a PNG's data holds, however little its image takes: data past
// what the rows take is refused once it could cost more than the rows or the file do.
TEST(FileCost, RefusesAPngWhoseDataInflatesFarPastItsRows)
{
    const bytes rows = {0, 0x80}; // one row of one grey pixel: its filter byte and the pixel
    bytes surplus = rows;
    surplus.resize(1000, 0x33);
    const bytes eight_mib(8 << 20, 0);
    const bytes bomb = png_inflating_to(1, 1, eight_mib);
    ASSERT_LT(bomb.size(), 128u << 10);
    const long before = peak_kilobytes();
    EXPECT_EQ("too much image data (more than its pixels take)", memory_outcome(bomb));
    EXPECT_LT(peak_kilobytes() - before, 4 * 1024) << "kilobytes of peak memory more";
    // What an image takes, and a little more, which the decoder leaves unread.
    EXPECT_EQ(memory_outcome(png_inflating_to(1, 1, rows)), memory_outcome(png_inflating_to(1, 1, surplus)));
    EXPECT_NE(std::string::npos, memory_outcome(png_inflating_to(1, 1, rows)).find(" x "));
    // As much as the rows of an image its size take, inflated from as few bytes as deflate can.
    const bytes big_rows(1025 * 1024, 0);
    EXPECT_EQ(0u, memory_outcome(png_inflating_to(1024, 1024, big_rows)).find("1024 x 1024 x 1, pixels "));
}

// The size limit counts the components the decoder makes: a grey or RGB PNG's transparency
// chunk adds an alpha channel to the image its header gives.
TEST(ImageSizeLimit, APngsTransparencyChunkCountsAsItsAlphaChannel)
{
    const std::string too_large = "too large (more than 32768 pixels a side or 1 GiB of pixels)";
    const std::string too_few_bytes = "too large (more pixels than the file's bytes can hold)";
    const bytes rows = {0, 0x80};
    EXPECT_EQ(0u, memory_outcome(png_inflating_to(1, 1, rows, true)).find("1 x 1 x 2, pixels "));
    EXPECT_EQ(too_few_bytes, memory_outcome(png_inflating_to(32768, 16384, rows, true))); // 1 GiB as grey and alpha
    EXPECT_EQ(too_large, memory_outcome(png_inflating_to(32768, 16385, rows, true)));
    EXPECT_EQ(too_few_bytes, memory_outcome(png_inflating_to(32768, 32768, rows, false))); // 1 GiB of grey
}

TEST(FileCost, AFileIsReadOnlyAsFarAsTheDecoderReaches)
{
    char path[] = "/tmp/image_decoder_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    close(fd);
    bytes raw_psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 8, 0, 3};
    raw_psd.resize(raw_psd.size() + 12 + 2, 0); // no sections; raw
    for (int i = 0; i < 12; ++i)
        raw_psd.push_back(static_cast<unsigned char>(20 * i));
    const bytes images[] = {png(8, 8, 4), baseline_jpeg(), uncompressed_tga(8, 4, 3), rle_tga(8, 4, 3),
                            one_bit_bmp(32, 8, 8), raw_psd};
    const long before = peak_kilobytes();
    for (const bytes& image : images) {
        const std::string alone = memory_outcome(image);
        ASSERT_NE(std::string::npos, alone.find(" x ")) << alone;
        // Trailing bytes change nothing, in a string or in a file; a file of 3 GiB, past
        // what the decoder takes, is read only as far as the image goes.
        bytes followed = image;
        followed.resize(image.size() + (100 << 10), 0x5A);
        EXPECT_EQ(alone, memory_outcome(followed));
        write_file(path, image);
        ASSERT_EQ(0, truncate(path, 3L << 30));
        EXPECT_EQ(alone, outcome(image::load_file(path, 0)));
    }
    // Zeros alone: no image type, told from the first bytes.
    ASSERT_EQ(0, truncate(path, 0));
    ASSERT_EQ(0, truncate(path, 3L << 30));
    EXPECT_EQ("unknown image type", outcome(image::load_file(path, 0)));
    // A JPEG's start, then zeros without a marker: the decoder would read all of them, more
    // than it takes, and that is told without reading them (they are a hole in the file).
    write_file(path, bytes{0xFF, 0xD8});
    ASSERT_EQ(0, truncate(path, 3L << 30));
    EXPECT_EQ("too large", outcome(image::load_file(path, 0)));
    // A PNG's signature and header chunk, then zeros: the decoder stops at the first chunk,
    // of type 0, which it does not know; the file is read no further.
    bytes png_start = png(8, 8, 4);
    png_start.resize(8 + 25);
    write_file(path, png_start);
    ASSERT_EQ(0, truncate(path, 3L << 30));
    bytes png_then_zeros = png_start;
    png_then_zeros.resize(64 << 10, 0);
    EXPECT_EQ(memory_outcome(png_then_zeros), outcome(image::load_file(path, 0)));
    EXPECT_LT(peak_kilobytes() - before, 64 * 1024) << "kilobytes of peak memory more";
    unlink(path);
}

// Bytes, then zeros to 3 GiB that are a hole (as a sparse file's): what is read is counted.
class bytes_then_hole final : public image::input {
public:
    explicit bytes_then_hole(bytes start) : start_(std::move(start)) {}
    std::size_t read(std::uint64_t offset, unsigned char* to, std::size_t n) override
    {
        if (offset >= size)
            return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
        for (std::size_t i = 0; i < n; ++i)
            to[i] = offset + i < start_.size() ? start_[offset + i] : 0;
        read_bytes += n;
        return n;
    }
    std::uint64_t next_data(std::uint64_t offset) override { return offset < start_.size() ? offset : size; }

    static constexpr std::uint64_t size = std::uint64_t{3} << 30;
    std::uint64_t read_bytes = 0;

private:
    bytes start_;
};

// A PackBits PSD's zeros are packets of one zero each: where they lie in a hole, the walk steps
// over them unread, and reaches as far as it does over the same zeros in memory.
TEST(FileCost, APackBitsPsdsZerosInAHoleAreNotRead)
{
    auto header = [](unsigned channels, unsigned side) {
        bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
        // Channels, height, width, bits a value, RGB colour.
        const std::pair<unsigned, int> fields[] = {{channels, 2}, {side, 4}, {side, 4}, {8, 2}, {3, 2}};
        for (const auto& [value, size] : fields)
            for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
                psd.push_back(static_cast<unsigned char>(value >> shift));
        psd.resize(psd.size() + 12, 0); // no sections
        psd.push_back(0);
        psd.push_back(1); // PackBits
        return psd;
    };
    constexpr std::uint64_t most = 0x7FFFFFFF;
    // Four channels of 16384 x 16384 in zeros: 2 GiB, more than the decoder takes.
    bytes_then_hole large(header(4, 16384));
    EXPECT_GT(image::decoder_reach(large, most), most);
    EXPECT_LT(large.read_bytes, 1u << 20);
    // One channel of 256 x 256: as far as in memory.
    const bytes small_header = header(1, 256);
    bytes_then_hole small(small_header);
    bytes in_memory = small_header;
    in_memory.resize(small_header.size() + 256 * 2 + 2 * 256 * 256 + (64 << 10), 0);
    EXPECT_EQ(image::decoder_reach(in_memory.data(), in_memory.size(), most), image::decoder_reach(small, most));
    EXPECT_LT(small.read_bytes, 1u << 20);
}

// A name that is not a regular file is not read: a device never ends, and a FIFO's open
// would wait for a writer.
TEST(FileCost, OnlyRegularFilesAreRead)
{
    char folder[] = "/tmp/image_decoder_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string zero = std::string(folder) + "/zero.png", fifo = std::string(folder) + "/fifo.tga";
    ASSERT_EQ(0, symlink("/dev/zero", zero.c_str()));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& name : {zero, fifo, std::string(folder)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("unknown image type", outcome(image::load_file(name.c_str(), 0)));
        EXPECT_EQ("not a TGA", outcome(image::load_tga_file(name.c_str(), 1024)));
    }
    unlink(zero.c_str());
    unlink(fifo.c_str());
    rmdir(folder);
}

TEST(TextureFiles, OnlyTgaWithinTheSideGiven)
{
    char path[] = "/tmp/image_decoder_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    close(fd);
    auto write = [&](const bytes& data) {
        std::FILE* f = std::fopen(path, "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    };
    write(uncompressed_tga(8, 4, 3));
    image::decoded d = image::load_tga_file(path, 8);
    EXPECT_NE(nullptr, d.pixels);
    image::free_pixels(d.pixels);
    d = image::load_tga_file(path, 7);
    EXPECT_EQ(nullptr, d.pixels);
    write(png(4, 4, 3));
    d = image::load_tga_file(path, 1024);
    EXPECT_EQ(nullptr, d.pixels);
    EXPECT_STREQ("not a TGA", image::failure_reason());
    unlink(path);
    d = image::load_tga_file(path, 1024);
    EXPECT_EQ(nullptr, d.pixels);
    EXPECT_STREQ("can't fopen", image::failure_reason());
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

// A file is read as far as the decoder can reach, here all of it: memory running out there
// fails as the decoder fails when its own runs out, and never as an exception into Lua's C
// frames.
TEST(ImageDecoder, MemoryRunningOutWhileReadingAFileIsOutofmem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#else
    char path[] = "/tmp/image_decoder_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(-1, fd);
    // A JPEG's start of image, then zeros without a marker: the decoder would read all of it.
    const unsigned char first[] = {0xFF, 0xD8};
    ASSERT_EQ(2, write(fd, first, 2));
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
