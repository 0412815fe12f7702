#include "image/input_bounds.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace image {

namespace {

// A damaged segment can make the decoder read a little past where its length says it ends (a
// JPEG table longer than its segment reads on, at most a few hundred bytes): the reach keeps
// this much after the point where a walk ends.
constexpr std::uint64_t slack = 4096;

// Sizes that header fields multiply up to, saturating far above anything an int can hold.
constexpr std::uint64_t huge = std::uint64_t{1} << 62;

std::uint64_t add(std::uint64_t a, std::uint64_t b)
{
    return std::min(std::min(a, huge) + std::min(b, huge), huge);
}

std::uint64_t mul(std::uint64_t a, std::uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > huge / b ? huge : a * b;
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b)
{
    return a / b + (a % b != 0);
}

class memory_input final : public input {
public:
    memory_input(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t read(std::uint64_t offset, unsigned char* to, std::size_t n) override
    {
        if (offset >= size_)
            return 0;
        const std::size_t count = std::min<std::uint64_t>(n, size_ - offset);
        std::memcpy(to, data_ + offset, count);
        return count;
    }
    const unsigned char* in_memory(std::uint64_t offset, std::size_t* n) override
    {
        const std::size_t at = std::min<std::uint64_t>(offset, size_);
        *n = size_ - at;
        return data_ + at;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// The input's bytes by position, through a window (or in place, for bytes in memory). Past the
// end a byte is -1, and the multi-byte fields read it as 0, as the decoder reads data that has
// run out.
class bytes {
public:
    explicit bytes(input& in) : in_(in) {}

    int at(std::uint64_t pos)
    {
        if ((pos < start_ || pos - start_ >= have_) && !load(pos))
            return -1;
        return view_[pos - start_];
    }
    unsigned u8(std::uint64_t pos)
    {
        const int b = at(pos);
        return b < 0 ? 0 : static_cast<unsigned>(b);
    }
    std::uint32_t be16(std::uint64_t pos) { return u8(pos) << 8 | u8(pos + 1); }
    std::uint32_t le16(std::uint64_t pos) { return u8(pos) | u8(pos + 1) << 8; }
    std::uint32_t be32(std::uint64_t pos) { return be16(pos) << 16 | be16(pos + 2); }
    std::uint32_t le32(std::uint64_t pos) { return le16(pos) | le16(pos + 2) << 16; }

    // The first position from pos that may hold a byte other than zero: pos itself when it lies
    // in the window, else as the input tells (past a sparse file's hole).
    std::uint64_t next_data(std::uint64_t pos)
    {
        if (pos >= start_ && pos - start_ < have_)
            return pos;
        return in_.next_data(pos);
    }

    // The first position from pos whose byte is value (or, with same false, is not value); the
    // input's end when there is none, or a position past most when the search passes it.
    std::uint64_t find(std::uint64_t pos, unsigned char value, bool same, std::uint64_t most)
    {
        while (pos <= most) {
            if (same && value != 0 && (pos < start_ || pos - start_ >= have_)) {
                const std::uint64_t data = in_.next_data(pos);
                if (data > pos) { // zeros up to there
                    pos = data;
                    continue;
                }
            }
            if (at(pos) < 0)
                return pos;
            const unsigned char* p = view_ + (pos - start_);
            const std::size_t n = have_ - static_cast<std::size_t>(pos - start_);
            if (same) {
                if (const void* hit = std::memchr(p, value, n))
                    return pos + static_cast<std::uint64_t>(static_cast<const unsigned char*>(hit) - p);
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    if (p[i] != value)
                        return pos + i;
            }
            pos += n;
        }
        return pos;
    }

private:
    static constexpr std::size_t window_size = 64 << 10;

    bool load(std::uint64_t pos)
    {
        start_ = pos;
        view_ = in_.in_memory(pos, &have_);
        if (!view_) {
            window_.resize(window_size);
            have_ = in_.read(pos, window_.data(), window_.size());
            view_ = window_.data();
        }
        return have_ > 0;
    }

    input& in_;
    std::vector<unsigned char> window_;
    const unsigned char* view_ = nullptr; // the bytes from start_: the window, or the input's own
    std::uint64_t start_ = 0;
    std::size_t have_ = 0;
};

enum class format { unknown, jpeg, png, bmp, psd, tga };

// The format the decoder takes the input for, testing in its order (JPEG, PNG, BMP, PSD, then
// TGA), with each of its tests. *after is where a JPEG's start-of-image marker ends; *tested
// how far the tests read (a run of 0xFF bytes first is read whole, as fill before a marker).
format detect(bytes& b, std::uint64_t most, std::uint64_t* after, std::uint64_t* tested)
{
    *tested = 32;
    if (b.u8(0) == 0xFF) {
        const std::uint64_t marker = b.find(1, 0xFF, false, most);
        if (b.at(marker) == 0xD8) {
            *after = marker + 1;
            return format::jpeg;
        }
        *tested = marker + 1;
    }
    static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool png = true;
    for (std::uint64_t i = 0; i < 8; ++i)
        png = png && b.at(i) == png_signature[i];
    if (png)
        return format::png;
    if (b.at(0) == 'B' && b.at(1) == 'M') {
        const std::uint32_t header_size = b.le32(14);
        if (header_size == 12 || header_size == 40 || header_size == 56 || header_size == 108 || header_size == 124)
            return format::bmp;
    }
    if (b.be32(0) == 0x38425053) // "8BPS"
        return format::psd;
    // The TGA test: no signature, only fields in range.
    const unsigned colour_map = b.u8(1), type = b.u8(2), bits = b.u8(16);
    if (colour_map > 1)
        return format::unknown;
    if (colour_map == 1) {
        const unsigned entry_bits = b.u8(7);
        if ((type != 1 && type != 9)
            || (entry_bits != 8 && entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32)
            || (bits != 8 && bits != 16))
            return format::unknown;
    } else if (type != 2 && type != 3 && type != 10 && type != 11) {
        return format::unknown;
    }
    if (b.le16(12) < 1 || b.le16(14) < 1)
        return format::unknown;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return format::unknown;
    return format::tga;
}

// JPEG: segments by their lengths, entropy-coded data and padding scanned for the next marker
// (0xFF 0x00 is a data byte, restart markers stand alone), up to the end-of-image marker. The
// decoder reads no further: it stops there, or earlier at an error.
std::uint64_t jpeg_reach(bytes& b, std::uint64_t pos, std::uint64_t most)
{
    while (pos <= most) {
        const int c = b.at(pos);
        if (c < 0)
            return pos;
        if (c != 0xFF) {
            pos = b.find(pos, 0xFF, true, most);
            continue;
        }
        pos = b.find(pos, 0xFF, false, most);
        const int marker = b.at(pos);
        if (marker < 0)
            return pos;
        ++pos;
        if (marker == 0xD9)
            return pos + slack;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        pos += b.be16(pos);
    }
    return pos;
}

constexpr std::uint32_t png_type(const char (&name)[5])
{
    return std::uint32_t(static_cast<unsigned char>(name[0])) << 24 | std::uint32_t(static_cast<unsigned char>(name[1])) << 16
        | std::uint32_t(static_cast<unsigned char>(name[2])) << 8 | static_cast<unsigned char>(name[3]);
}

// PNG: chunks by their lengths up to IEND, where the decoder stops, or up to a critical chunk
// it does not know (one whose type's first letter is upper case), where it fails. A file's
// holes read as chunks of type 0, which is such a chunk: the walk never steps through them
// twelve bytes at a time.
std::uint64_t png_reach(bytes& b, std::uint64_t most)
{
    std::uint64_t pos = 8;
    while (pos <= most) {
        if (b.at(pos + 7) < 0)
            return pos + 8;
        const std::uint32_t type = b.be32(pos + 4);
        if (type == png_type("IEND"))
            return pos + 12 + slack;
        const bool ancillary = (type & (std::uint32_t{1} << 29)) != 0;
        if (!ancillary && type != png_type("IHDR") && type != png_type("PLTE") && type != png_type("IDAT")
            && type != png_type("CgBI"))
            return pos + 8 + slack;
        pos += 12 + std::uint64_t{b.be32(pos)};
    }
    return pos;
}

// TGA: the header, the image ID (up to 255 bytes), what the decoder skips before the palette
// (up to 65535 bytes), a palette of up to 65535 entries of up to 4 bytes, and at most a packet
// byte and 4 bytes of pixel for each pixel.
std::uint64_t tga_reach(bytes& b)
{
    const std::uint64_t pixels = std::uint64_t{b.le16(12)} * b.le16(14);
    return add(18 + 255 + 65535 + 65535 * 4, mul(pixels, 5)) + slack;
}

// BMP: headers and palette within the first 2 KiB or up to the pixels' offset, then rows of at
// most 4 bytes a pixel and 3 of padding.
std::uint64_t bmp_reach(bytes& b)
{
    const bool core = b.le32(14) == 12;
    const std::uint64_t width = core ? b.le16(18) : b.le32(18);
    const auto signed_height = static_cast<std::int32_t>(core ? b.le16(20) : b.le32(22));
    const std::uint64_t height = signed_height < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(signed_height))
                                                   : static_cast<std::uint64_t>(signed_height);
    return add(std::uint64_t{b.le32(10)} + 2048, mul(height, mul(width, 4) + 4)) + slack;
}

// The PSD fields the decoder reads before the pixels; pos ends at the pixels. False when a
// section length is 2^31 or more: the decoder then jumps to the end of the data, and every
// field after it reads as zero.
struct psd_header {
    std::uint64_t channels, height, width, depth, compression;
};

bool read_psd_header(bytes& b, psd_header& h, std::uint64_t& pos)
{
    h.channels = b.be16(12);
    h.height = b.be32(14);
    h.width = b.be32(18);
    h.depth = b.be16(22);
    h.compression = 0;
    pos = 26;
    for (int section = 0; section < 3; ++section) {
        const std::uint32_t length = b.be32(pos);
        pos += 4;
        if (length >= 0x80000000u)
            return false;
        pos += length;
    }
    h.compression = b.be16(pos);
    pos += 2;
    return true;
}

// PSD: the sections before the pixels, then each of the first four channels, raw or PackBits.
// PackBits may hold no-op bytes without limit, so its packets are walked as the decoder reads
// them; zeros (a sparse file's holes) are packets of one byte each, two bytes a value, stepped
// over at once.
std::uint64_t psd_reach(bytes& b, std::uint64_t most)
{
    psd_header h;
    std::uint64_t pos = 0;
    if (!read_psd_header(b, h, pos))
        return pos + slack;
    // The decoder refuses sides over 2^24 and more than 2^31 bytes of pixels before reading any.
    if (h.width > (1u << 24) || h.height > (1u << 24) || h.width * h.height * 4 > 0x7FFFFFFFu || h.channels > 16)
        return pos + slack;
    const std::uint64_t pixels = h.width * h.height;
    const std::uint64_t channels = std::min<std::uint64_t>(h.channels, 4);
    if (h.compression == 0)
        return pos + pixels * channels * (h.depth == 16 ? 2 : 1) + slack;
    if (h.compression != 1)
        return pos + slack;
    pos += h.height * h.channels * 2; // the row lengths, skipped
    for (std::uint64_t channel = 0; channel < channels; ++channel) {
        std::uint64_t count = 0;
        while (count < pixels) {
            if (pos > most)
                return pos;
            const std::uint64_t data = b.next_data(pos);
            if (const std::uint64_t zero_packets = std::min((data - pos) / 2, pixels - count)) {
                pos += 2 * zero_packets;
                count += zero_packets;
                continue;
            }
            const int code = b.at(pos++);
            if (code < 0)
                return pos;
            if (code == 128)
                continue;
            const std::uint64_t n = code < 128 ? static_cast<std::uint64_t>(code) + 1 : 257 - static_cast<std::uint64_t>(code);
            if (n > pixels - count)
                return pos + slack; // the decoder fails here
            pos += code < 128 ? n : 1;
            count += n;
        }
    }
    return pos + slack;
}

// PNG: the filtered rows the decoder needs whole, a filter byte and the row's packed bits for
// each row of each pass; 0 when the header is not read.
std::uint64_t filtered_rows(bytes& b, std::uint64_t w, std::uint64_t h)
{
    // IHDR comes first (after an iPhone PNG's CgBI chunk).
    std::uint64_t chunk = 8;
    if (b.be32(chunk + 4) == png_type("CgBI"))
        chunk += 12 + std::uint64_t{b.be32(chunk)};
    if (b.be32(chunk + 4) != png_type("IHDR"))
        return 0;
    const std::uint64_t depth = b.u8(chunk + 16), colour = b.u8(chunk + 17), interlaced = b.u8(chunk + 20);
    const std::uint64_t channels = colour == 0 || colour == 3 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (!channels || depth == 0 || depth > 16)
        return 0;
    auto rows = [&](std::uint64_t x, std::uint64_t y) { return x && y ? mul(y, 1 + (mul(mul(x, channels), depth) + 7) / 8) : 0; };
    if (!interlaced)
        return rows(w, h);
    static const unsigned x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const unsigned dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t raw = 0;
    for (int pass = 0; pass < 7; ++pass)
        raw = add(raw, rows(w > x0[pass] ? (w - x0[pass] + dx[pass] - 1) / dx[pass] : 0,
                            h > y0[pass] ? (h - y0[pass] + dy[pass] - 1) / dy[pass] : 0));
    return raw;
}

// The 8 x 8 blocks of a JPEG of width x height pixels, all its components counted, from its
// frame header: component i, sampled h_i x v_i where the largest factors are h_max and v_max,
// has ceil(width * h_i / h_max) x ceil(height * v_i / v_max) samples, in blocks of 8 x 8 (a scan
// of several components codes more: whole MCUs). The header is found as the decoder finds it:
// marker segments by their lengths from pos, other bytes skipped, up to the first baseline,
// extended or progressive frame. 0 when there is none before end, or it does not give these
// sides or factors the decoder takes.
std::uint64_t jpeg_blocks(bytes& b, std::uint64_t pos, std::uint64_t end, std::uint64_t width, std::uint64_t height)
{
    while (pos < end) {
        pos = b.find(pos, 0xFF, true, end);
        pos = b.find(pos, 0xFF, false, end);
        const int marker = b.at(pos);
        if (marker < 0 || pos >= end)
            return 0;
        ++pos;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            break;
        pos += b.be16(pos);
    }
    if (pos >= end || b.be16(pos + 3) != height || b.be16(pos + 5) != width)
        return 0;
    const unsigned components = b.u8(pos + 7);
    if (components != 1 && components != 3 && components != 4)
        return 0;
    std::uint64_t h[4], v[4], h_max = 1, v_max = 1;
    for (unsigned i = 0; i < components; ++i) {
        const unsigned factors = b.u8(pos + 8 + 3 * i + 1);
        h[i] = factors >> 4;
        v[i] = factors & 15;
        if (h[i] < 1 || h[i] > 4 || v[i] < 1 || v[i] > 4)
            return 0;
        h_max = std::max(h_max, h[i]);
        v_max = std::max(v_max, v[i]);
    }
    std::uint64_t blocks = 0;
    for (unsigned i = 0; i < components; ++i)
        blocks += ceil_div(ceil_div(width * h[i], h_max), 8) * ceil_div(ceil_div(height * v[i], v_max), 8);
    return blocks;
}

} // namespace

std::uint64_t decoder_reach(input& in, std::uint64_t most)
{
    bytes b(in);
    std::uint64_t after = 0, tested = 0, reach = 0;
    switch (detect(b, most, &after, &tested)) {
    case format::jpeg: reach = jpeg_reach(b, after, most); break;
    case format::png: reach = png_reach(b, most); break;
    case format::bmp: reach = bmp_reach(b); break;
    case format::psd: reach = psd_reach(b, most); break;
    case format::tga: reach = tga_reach(b); break;
    case format::unknown: break;
    }
    return std::max({reach, tested, reach_floor});
}

std::uint64_t decoder_reach(const unsigned char* data, std::size_t size, std::uint64_t most)
{
    memory_input in(data, size);
    return decoder_reach(in, most);
}

std::uint64_t least_file_bytes(const unsigned char* data, std::size_t size, long long width, long long height)
{
    if (width <= 0 || height <= 0)
        return 0;
    memory_input in(data, size);
    bytes b(in);
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const std::uint64_t pixels = mul(w, h);
    std::uint64_t after = 0, tested = 0;
    switch (detect(b, size, &after, &tested)) {
    case format::jpeg: {
        // Every 8 x 8 block of every component takes at least one bit (its DC code in the first
        // scan that holds it), so the blocks the frame header gives are counted.
        if (const std::uint64_t blocks = jpeg_blocks(b, after, size, w, h))
            return ceil_div(blocks, 8);
        // Without a frame header read here, the fewest blocks any JPEG has: a colour one whose
        // components are sampled 4 x 1, 1 x 4 and 1 x 1 has 9 for each 32 x 32 pixels, so
        // 910 pixels a byte; 1024 leaves a margin.
        return ceil_div(pixels, 1024);
    }
    case format::png:
        // Deflate codes at most 258 bytes (one match) in 2 bits (a length and a distance code of
        // one bit each).
        return ceil_div(filtered_rows(b, w, h), 1032);
    case format::bmp: {
        const std::uint64_t bits = b.le32(14) == 12 ? b.le16(24) : b.le16(28);
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return 0;
        return mul(h, ceil_div(mul(w, bits), 8));
    }
    case format::psd: {
        psd_header header;
        std::uint64_t pos = 0;
        read_psd_header(b, header, pos);
        // The decoder reads the first four channels; a file of none counts as one.
        const std::uint64_t channels = std::max<std::uint64_t>(1, std::min<std::uint64_t>(header.channels, 4));
        if (header.compression == 0)
            return mul(mul(pixels, channels), header.depth == 16 ? 2 : 1);
        if (header.compression == 1) // a count byte and one value for up to 128 values
            return mul(channels, 2 * ceil_div(pixels, 128));
        return 0;
    }
    case format::tga: {
        const std::uint64_t pixel_bytes = (b.u8(16) + 7) / 8;
        if (b.u8(2) >= 8) // a count byte and one pixel for up to 128 pixels
            return mul(ceil_div(pixels, 128), 1 + pixel_bytes);
        return mul(pixels, pixel_bytes);
    }
    case format::unknown: break;
    }
    return 0;
}

} // namespace image

namespace image {

std::uint64_t png_filtered_bytes(const unsigned char* data, std::size_t size, long long width, long long height)
{
    if (width <= 0 || height <= 0)
        return 0;
    memory_input in(data, size);
    bytes b(in);
    std::uint64_t after = 0, tested = 0;
    if (detect(b, size, &after, &tested) != format::png)
        return 0;
    return filtered_rows(b, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

} // namespace image

namespace image {

bool png_transparency_first(const unsigned char* data, std::size_t size)
{
    memory_input in(data, size);
    bytes b(in);
    std::uint64_t after = 0, tested = 0;
    if (detect(b, size, &after, &tested) != format::png)
        return false;
    for (std::uint64_t pos = 8; pos + 8 <= size; pos += 12 + std::uint64_t{b.be32(pos)}) {
        const std::uint32_t type = b.be32(pos + 4);
        if (type == png_type("tRNS"))
            return true;
        if (type == png_type("IDAT") || type == png_type("IEND"))
            return false;
    }
    return false;
}

} // namespace image
