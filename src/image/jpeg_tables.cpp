#include "image/jpeg_tables.h"

namespace image {

namespace {

constexpr unsigned fill = 0xFF;
constexpr unsigned start_of_image = 0xD8;
constexpr unsigned define_huffman_tables = 0xC4;
constexpr unsigned start_of_scan = 0xDA;
constexpr std::size_t max_codes = 256;
constexpr unsigned table_slots = 4;

constexpr const char* too_many_codes = "bad DHT header";
constexpr const char* undefined_table = "bad huffman code";

// The JPEG being walked. Past its end it reads as zeros, as the decoder reads it.
struct reader {
    const unsigned char* data;
    std::size_t size;

    unsigned at(std::size_t pos) const { return pos < size ? data[pos] : 0; }
    std::size_t be16(std::size_t pos) const { return at(pos) << 8 | at(pos + 1); }
};

struct walk {
    bool dc_defined[table_slots] = {};
    bool ac_defined[table_slots] = {};
    bool progressive = false; // as the first frame header says; baseline until one is seen
    bool frame_seen = false;
};

// Markers that stand alone, without a length: stuffing after a 0xFF in entropy-coded data
// (0x00), TEM, the restart markers, SOI and EOI.
bool stands_alone(unsigned marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The frame headers that the decoder reads: baseline, extended and progressive.
bool is_frame_header(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xC2;
}

// Reads the DHT segment whose length field is at pos as the decoder does: tables one after
// another while length is left, each a class/slot byte, 16 counts and one value a code.
const char* read_tables(const reader& in, std::size_t pos, walk& w)
{
    long left = static_cast<long>(in.be16(pos)) - 2;
    pos += 2;
    while (left > 0) {
        const unsigned table_class = in.at(pos) >> 4, slot = in.at(pos) & 15;
        if (table_class > 1 || slot >= table_slots)
            return nullptr; // the decoder stops at this table
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i)
            codes += in.at(pos + i);
        if (codes > max_codes)
            return too_many_codes;
        (table_class == 0 ? w.dc_defined : w.ac_defined)[slot] = true;
        pos += 17 + codes;
        left -= static_cast<long>(17 + codes);
    }
    return nullptr;
}

// Checks the tables that the scan whose header length field is at pos decodes with. A
// progressive scan uses the DC table only in a first DC pass, and AC tables only past
// coefficient 0; a baseline scan uses both.
const char* check_scan(const reader& in, std::size_t pos, const walk& w)
{
    const unsigned components = in.at(pos + 2);
    const std::size_t after_components = pos + 3 + 2 * static_cast<std::size_t>(components);
    const unsigned spectral_start = in.at(after_components);
    const unsigned high_bit = in.at(after_components + 2) >> 4;
    const bool uses_dc = !w.progressive || (spectral_start == 0 && high_bit == 0);
    const bool uses_ac = !w.progressive || spectral_start != 0;
    for (unsigned i = 0; i < components; ++i) {
        const unsigned tables = in.at(pos + 4 + 2 * static_cast<std::size_t>(i));
        const unsigned dc = tables >> 4, ac = tables & 15;
        if (dc >= table_slots || ac >= table_slots)
            return nullptr; // the decoder stops at this scan
        if ((uses_dc && !w.dc_defined[dc]) || (uses_ac && !w.ac_defined[ac]))
            return undefined_table;
    }
    return nullptr;
}

} // namespace

const char* jpeg_table_defect(const unsigned char* data, std::size_t size)
{
    const reader in{data, size};
    std::size_t pos = 0;
    if (in.at(pos) != fill)
        return nullptr;
    while (pos < size && in.at(pos) == fill)
        ++pos;
    if (pos >= size || in.at(pos) != start_of_image)
        return nullptr; // not taken for a JPEG
    ++pos;

    walk w;
    while (pos < size) {
        if (in.at(pos) != fill) { // padding, or entropy-coded data
            ++pos;
            continue;
        }
        while (pos < size && in.at(pos) == fill)
            ++pos;
        if (pos >= size)
            break;
        const unsigned marker = in.at(pos++);
        if (stands_alone(marker))
            continue;
        const char* defect = nullptr;
        if (marker == define_huffman_tables) {
            defect = read_tables(in, pos, w);
        } else if (marker == start_of_scan) {
            defect = check_scan(in, pos, w);
        } else if (is_frame_header(marker) && !w.frame_seen) {
            w.frame_seen = true;
            w.progressive = marker == 0xC2;
        }
        if (defect)
            return defect;
        // Every segment is skipped by its length, as the decoder skips or reads it; a scan's
        // entropy-coded data follows its header.
        pos += in.be16(pos);
    }
    return nullptr;
}

} // namespace image
