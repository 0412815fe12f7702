// The header walk of ogg_headers.h. Field order and widths follow the Vorbis I setup header
// exactly as stb_vorbis's start_decoder reads it.
#include "mixer/ogg_headers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mixer {

namespace {

// The packets of an Ogg stream, one after the other, reassembled across pages. A page that
// does not start with the capture pattern, or runs past the end of the data, ends the stream.
class packet_reader {
public:
    // Nothing is read until the first next, and the bytes are borrowed, so they must outlive the
    // reader.
    packet_reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // Appends segments until one shorter than 255 bytes closes the packet: lacing values 255, 45
    // give 300 bytes, and a packet of exactly 255 bytes is written as 255, 0. The loop crosses
    // page boundaries by itself, because a 255 that ends a page simply leads to next_page.
    bool next(std::vector<unsigned char>& packet)
    {
        packet.clear();
        for (;;) {
            while (segment_ == segments_) // a page may hold no segment at all
                if (!next_page())
                    return false;
            const unsigned lacing = data_[lacing_at_ + segment_++];
            // Stays inside the data because next_page has already checked that the sum of the
            // page's lacing values fits.
            packet.insert(packet.end(), data_ + body_at_, data_ + body_at_ + lacing);
            body_at_ += lacing;
            if (lacing < 255)
                return true;
        }
    }

private:
    // Called only once the current page's segments are used up, when body_at_ has reached the byte
    // after that page, where the next one must begin. body_at_ never passes size_, so the
    // subtractions here can't wrap. After a false the reader must not be used again, as segments_
    // may already belong to the refused page.
    bool next_page()
    {
        const std::size_t at = body_at_;
        if (size_ - at < 27 || std::memcmp(data_ + at, "OggS", 4) != 0 || data_[at + 4] != 0)
            return false;
        segments_ = data_[at + 26];
        lacing_at_ = at + 27;
        if (size_ - lacing_at_ < segments_)
            return false;
        std::size_t body = 0;
        for (unsigned i = 0; i < segments_; ++i)
            body += data_[lacing_at_ + i];
        body_at_ = lacing_at_ + segments_;
        if (size_ - body_at_ < body)
            return false;
        segment_ = 0;
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t body_at_ = 0; // the next byte of packet data (or of the next page)
    std::size_t lacing_at_ = 0;
    // Equal when the current page is used up; both start at 0, so the first next reads a page
    // header.
    unsigned segments_ = 0, segment_ = 0;
};

// Bits of a packet, least significant first. Reading past the end fails: the reference
// decoder refuses such a header, and stb_vorbis would read zeros in its place.
class bit_reader {
public:
    explicit bit_reader(const std::vector<unsigned char>& packet) : packet_(packet) {}

    // Takes all n bits or, on failure, none. Zero bits succeed with value 0, which check_mapping
    // relies on for a single channel. A byte 0xB4 read as two 4-bit fields gives 4, then 11.
    bool read(int n, uint32_t& value)
    {
        if (n > 32 || packet_.size() * 8 - position_ < static_cast<std::size_t>(n))
            return false;
        value = 0;
        for (int i = 0; i < n; ++i, ++position_)
            value |= static_cast<uint32_t>(packet_[position_ / 8] >> (position_ % 8) & 1) << i;
        return true;
    }

    // Takes a 64-bit count so that a large codebook's table size is compared whole, before it is
    // narrowed to size_t.
    bool skip(uint64_t n)
    {
        if (packet_.size() * 8 - position_ < n)
            return false;
        position_ += static_cast<std::size_t>(n);
        return true;
    }

private:
    // A reference: the packet must outlive the reader and keep its size, since position_ is only
    // checked against the current size.
    const std::vector<unsigned char>& packet_;
    std::size_t position_ = 0;
};

// The number of bits of n (0 for 0), as Vorbis defines ilog.
int ilog(uint32_t n)
{
    // ilog(7) is 3 and ilog(8) is 4: the width needed to store any value from 0 to n.
    int bits = 0;
    for (; n; n >>= 1)
        ++bits;
    return bits;
}

// stb_vorbis's count of lookup values of a type-1 codebook, with its float arithmetic kept
// exactly, so that the walk reads the same number of bits as stb_vorbis does; -1 when there is
// none, or when stb_vorbis would convert a power beyond the range of an int (undefined
// behaviour: a codebook of many dimensions and few entries).
int lookup1_values(int entries, int dim)
{
    // The negated comparison refuses a NaN as well. No lower bound is needed, as exp and pow of
    // these arguments are never negative.
    auto as_int = [](double v, int& out) {
        if (!(v < 2147483648.0))
            return false;
        out = static_cast<int>(v);
        return true;
    };
    const float quotient = static_cast<float>(std::log(static_cast<double>(static_cast<float>(entries))))
        / static_cast<float>(dim);
    // r is to become the largest whole number whose dim-th power is at most entries: 90 entries in
    // 2 dimensions give 9, as 81 fits and 100 does not. With 4 entries in 40 dimensions r starts
    // at 1, and 2 to the 40th is beyond an int, so the result is -1.
    int r = 0, power = 0;
    if (!as_int(std::floor(std::exp(static_cast<double>(quotient))), r)
        || !as_int(std::floor(std::pow(static_cast<double>(static_cast<float>(r) + 1), dim)), power))
        return -1;
    // The single-precision quotient may land just below a whole root. If 100 entries in 2
    // dimensions come out as 9, then 10 * 10 <= 100 raises r to 10.
    if (power <= entries)
        ++r;
    // Confirms the result from both sides: r + 1 must be too large and r itself must fit.
    if (std::pow(static_cast<double>(static_cast<float>(r) + 1), dim) <= entries)
        return -1;
    if (!as_int(std::floor(std::pow(static_cast<double>(static_cast<float>(r)), dim)), power) || power > entries)
        return -1;
    return r;
}

bool is_vorbis_header(const std::vector<unsigned char>& packet, unsigned char type)
{
    return packet.size() >= 7 && packet[0] == type && std::memcmp(&packet[1], "vorbis", 6) == 0;
}

// Little-endian; the caller makes sure that four bytes are there. The top byte is cast before its
// shift, as a value of 128 or more would not fit a signed int.
uint32_t u32_at(const std::vector<unsigned char>& p, std::size_t at)
{
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

std::size_t round8(uint64_t n)
{
    return static_cast<std::size_t>((n + 7) & ~uint64_t{7});
}

// The comment header: every length and count must lie inside the packet.
bool check_comments(const std::vector<unsigned char>& p, std::size_t& memory)
{
    // Just after the type byte and "vorbis". The header check below has to run before take_string,
    // or p.size() - at could wrap for a shorter packet.
    std::size_t at = 7;
    auto take_string = [&]() {
        if (p.size() - at < 4)
            return false;
        const uint32_t length = u32_at(p, at);
        at += 4;
        if (p.size() - at < length)
            return false;
        at += length;
        // Each string is tallied with one extra byte and rounded up to a multiple of 8: a length
        // of 13 adds 16, a length of 8 also 16.
        memory += round8(uint64_t{length} + 1);
        return true;
    };
    if (!is_vorbis_header(p, 3) || !take_string() || p.size() - at < 4)
        return false;
    const uint32_t count = u32_at(p, at);
    at += 4;
    // Each comment needs at least its 4-byte length, so 20 remaining bytes can hold 5 at most.
    // This refuses an absurd count before it enters the tally.
    if (count > (p.size() - at) / 4)
        return false;
    memory += round8(uint64_t{count} * sizeof(char*));
    for (uint32_t i = 0; i < count; ++i)
        if (!take_string())
            return false;
    return at < p.size(); // the framing byte
}

bool check_codebook(bit_reader& bits)
{
    uint32_t sync, dimensions, entries, ordered, sparse = 0;
    if (!bits.read(24, sync) || sync != 0x564342 || !bits.read(16, dimensions) || !bits.read(24, entries)
        || !bits.read(1, ordered) || (!ordered && !bits.read(1, sparse)))
        return false;
    // The reference decoder's bound, which keeps every product of the two inside an int.
    if (dimensions == 0 || entries == 0 || ilog(dimensions) + ilog(entries) > 24)
        return false;
    uint32_t v;
    if (ordered) {
        uint32_t current_entry = 0;
        if (!bits.read(5, v))
            return false;
        uint32_t current_length = v + 1;
        while (current_entry < entries) {
            // Each pass reads how many entries share the current code length, in a field that
            // narrows as entries run out: with 8 left it has 4 bits, with 5 left it has 3. A count
            // of 0 is allowed; the loop still ends, because the length grows on each pass and 32
            // is refused.
            if (!bits.read(ilog(entries - current_entry), v) || current_length >= 32 || v > entries - current_entry)
                return false;
            current_entry += v;
            ++current_length;
        }
    } else {
        for (uint32_t j = 0; j < entries; ++j) {
            // Stays 1 in a codebook that isn't sparse, where every entry has a length and no flag
            // is stored.
            uint32_t present = 1;
            if (sparse && !bits.read(1, present))
                return false;
            if (present && (!bits.read(5, v) || v + 1 == 32))
                return false;
        }
    }
    uint32_t lookup_type;
    if (!bits.read(4, lookup_type) || lookup_type > 2)
        return false;
    if (lookup_type == 0)
        return true;
    uint32_t value_bits;
    if (!bits.skip(64) || !bits.read(4, value_bits) || !bits.skip(1))
        return false;
    const int64_t values = lookup_type == 1 ? lookup1_values(static_cast<int>(entries), static_cast<int>(dimensions))
                                            : int64_t{entries} * dimensions;
    // The -1 of lookup1_values is caught before the cast to unsigned. With value_bits 7, 9 values
    // skip 72 bits.
    return values > 0 && bits.skip(static_cast<uint64_t>(values) * (value_bits + 1));
}

bool check_floor(bit_reader& bits, uint32_t codebooks)
{
    uint32_t type, partitions, v;
    // Floor 0 is refused by stb_vorbis too.
    if (!bits.read(16, type) || type != 1 || !bits.read(5, partitions))
        return false;
    uint32_t classes[32];
    // Stays -1 with no partitions, so no class is read below.
    int max_class = -1;
    for (uint32_t j = 0; j < partitions; ++j) {
        if (!bits.read(4, classes[j]))
            return false;
        max_class = std::max(max_class, static_cast<int>(classes[j]));
    }
    // Class numbers have 4 bits, so 16 slots are enough. Classes up to the highest one used are
    // all stored, even those that no partition names, and must be read to stay in step.
    uint32_t class_dimensions[16];
    for (int j = 0; j <= max_class; ++j) {
        uint32_t subclasses;
        if (!bits.read(3, v) || !bits.read(2, subclasses))
            return false;
        class_dimensions[j] = v + 1;
        if (subclasses && (!bits.read(8, v) || v >= codebooks))
            return false;
        // Subclass books are stored plus one, 0 meaning none: with 3 codebooks, 3 names the last
        // book and 4 is refused.
        for (uint32_t k = 0; k < 1u << subclasses; ++k)
            if (!bits.read(8, v) || static_cast<int>(v) - 1 >= static_cast<int>(codebooks))
                return false;
    }
    uint32_t range_bits;
    if (!bits.skip(2) || !bits.read(4, range_bits))
        return false;
    for (uint32_t j = 0; j < partitions; ++j)
        if (!bits.skip(uint64_t{class_dimensions[classes[j]]} * range_bits))
            return false;
    return true;
}

bool check_residue(bit_reader& bits, uint32_t codebooks)
{
    uint32_t type, begin, end, classifications, classbook, v;
    if (!bits.read(16, type) || type > 2 || !bits.read(24, begin) || !bits.read(24, end) || end < begin
        || !bits.skip(24) || !bits.read(6, classifications) || !bits.read(8, classbook) || classbook >= codebooks)
        return false;
    // The count is stored less one in 6 bits, so there are at most 64 classifications.
    uint32_t cascade[64];
    for (uint32_t j = 0; j <= classifications; ++j) {
        uint32_t low, has_high, high = 0;
        if (!bits.read(3, low) || !bits.read(1, has_high) || (has_high && !bits.read(5, high)))
            return false;
        cascade[j] = high * 8 + low;
    }
    // A second loop, because the book numbers follow only after all the cascades. Each set bit has
    // one book: low 5 and high 1 make 13, binary 1101, so three books are read.
    for (uint32_t j = 0; j <= classifications; ++j)
        for (int k = 0; k < 8; ++k)
            if (cascade[j] >> k & 1 && (!bits.read(8, v) || v >= codebooks))
                return false;
    return true;
}

// floors and residues are true counts here; check_setup has already added the one that the stored
// fields leave out.
bool check_mapping(bit_reader& bits, uint32_t channels, uint32_t floors, uint32_t residues)
{
    uint32_t type, flag, v, submaps = 1;
    if (!bits.read(16, type) || type != 0 || !bits.read(1, flag))
        return false;
    if (flag) {
        if (!bits.read(4, v))
            return false;
        submaps = v + 1;
    }
    // stb_vorbis keeps 15 submaps a mapping; the format allows 16.
    if (submaps > 15 || !bits.read(1, flag))
        return false;
    if (flag) {
        uint32_t steps, magnitude, angle;
        if (!bits.read(8, steps) || steps + 1 > channels)
            return false;
        // With 6 channels the fields have 3 bits and could hold 6 or 7, hence the range checks.
        // With one channel the width is 0, both numbers read as 0, and the equality test refuses
        // the coupling.
        const int width = ilog(channels - 1);
        for (uint32_t k = 0; k <= steps; ++k)
            if (!bits.read(width, magnitude) || !bits.read(width, angle) || magnitude >= channels
                || angle >= channels || magnitude == angle)
                return false;
    }
    if (!bits.read(2, v) || v != 0)
        return false;
    if (submaps > 1)
        for (uint32_t j = 0; j < channels; ++j)
            if (!bits.read(4, v) || v >= submaps)
                return false;
    for (uint32_t j = 0; j < submaps; ++j) {
        uint32_t floor, residue;
        if (!bits.skip(8) || !bits.read(8, floor) || floor >= floors || !bits.read(8, residue) || residue >= residues)
            return false;
    }
    return true;
}

// One bit_reader runs through all the sections, so each check must consume exactly its own bits; a
// miscount would misalign everything after it.
bool check_setup(const std::vector<unsigned char>& p, uint32_t channels)
{
    if (!is_vorbis_header(p, 5))
        return false;
    bit_reader bits(p);
    bits.skip(7 * 8);
    uint32_t count, v;
    if (!bits.read(8, count))
        return false;
    const uint32_t codebooks = count + 1;
    for (uint32_t i = 0; i < codebooks; ++i)
        if (!check_codebook(bits))
            return false;
    if (!bits.read(6, count))
        return false;
    for (uint32_t i = 0; i <= count; ++i)
        if (!bits.read(16, v) || v != 0) // time domain transforms: placeholders, all zero
            return false;
    // Stored less one, like count above, so the loops run up to and including them, and a mode's
    // mapping number may equal mappings.
    uint32_t floors, residues, mappings, modes;
    if (!bits.read(6, floors))
        return false;
    for (uint32_t i = 0; i <= floors; ++i)
        if (!check_floor(bits, codebooks))
            return false;
    if (!bits.read(6, residues))
        return false;
    for (uint32_t i = 0; i <= residues; ++i)
        if (!check_residue(bits, codebooks))
            return false;
    if (!bits.read(6, mappings))
        return false;
    for (uint32_t i = 0; i <= mappings; ++i)
        if (!check_mapping(bits, channels, floors + 1, residues + 1))
            return false;
    if (!bits.read(6, modes))
        return false;
    for (uint32_t i = 0; i <= modes; ++i) {
        uint32_t window, transform, mapping;
        if (!bits.skip(1) || !bits.read(16, window) || !bits.read(16, transform) || !bits.read(8, mapping)
            || window != 0 || transform != 0 || mapping > mappings)
            return false;
    }
    return true;
}

} // namespace

bool check_vorbis_headers(const unsigned char* data, std::size_t size, vorbis_headers* facts)
{
    packet_reader packets(data, size);
    std::vector<unsigned char> identification, comments, setup;
    if (!packets.next(identification) || !packets.next(comments) || !packets.next(setup))
        return false;
    // Identification: type, "vorbis", version (4 bytes), channels (1 byte), ...
    if (!is_vorbis_header(identification, 1) || identification.size() < 30)
        return false;
    // Byte 11 follows the type (1), "vorbis" (6) and the version (4).
    const uint32_t channels = identification[11];
    if (channels == 0 || channels > 16) // stb_vorbis's most channels
        return false;
    // Filled locally, so that the caller's facts are untouched when a later check fails.
    vorbis_headers found;
    if (!check_comments(comments, found.comment_memory) || !check_setup(setup, channels))
        return false;
    if (facts)
        *facts = found;
    return true;
}

} // namespace mixer
