#pragma once
// What an image's input can cost, told from its structure before it is decoded.
//
// decoder_reach: how much of the input the decoder can read at all. A JPEG ends at its EOI
// marker, a PNG at its IEND chunk, and a TGA, BMP or PSD header fixes how many bytes its pixels
// take; what follows is never read. So a file is read only that far (a 10 KiB image at the
// start of a 3 GB file costs 10 KiB), and a string is decoded only that far, alike.
//
// least_file_bytes: how few bytes a file needs to hold the pixels its header claims, at its
// format's densest encoding. A header claiming more than that cannot belong to a valid file, and
// the decoder would make the missing pixels out of nothing (zeros): a few bytes can cost a
// gigabyte.
#include <cstddef>
#include <cstdint>

namespace image {

// The input being measured: bytes in memory, or a file read in place.
class input {
public:
    virtual ~input() = default;
    // Copies up to n bytes from offset; fewer only where the input ends.
    virtual std::size_t read(std::uint64_t offset, unsigned char* to, std::size_t n) = 0;
    // The first offset from offset that may hold a byte other than zero (a sparse file's holes
    // hold none), or the input's end; a scan for a marker skips the rest unread.
    virtual std::uint64_t next_data(std::uint64_t offset) { return offset; }
    // The bytes from offset to the end where they lie in memory already (*n of them), so that
    // they need no copy; null for an input that is read.
    virtual const unsigned char* in_memory(std::uint64_t, std::size_t* n)
    {
        *n = 0;
        return nullptr;
    }
};

// The first reach_floor bytes are always taken: they hold every header the decoder's format
// tests read.
inline constexpr std::uint64_t reach_floor = 64 << 10;

// A length past which no byte of the input can change what the decoder makes of it (its
// results, whether it succeeds or fails and why): reading the input up to there and decoding
// that gives what decoding all of it gives. At least reach_floor; it may lie past the input's
// end (then the whole input counts). The walk stops once it passes most, and then returns a
// value greater than most.
std::uint64_t decoder_reach(input& in, std::uint64_t most);
// The same for bytes in memory.
std::uint64_t decoder_reach(const unsigned char* data, std::size_t size, std::uint64_t most);

// The fewest bytes of a file of data's format with an image of width x height pixels (as its
// header gives them), when every pixel is encoded at the format's densest: JPEG 1 bit per 8 x 8
// block of each component, as its frame header samples them (512 pixels a byte in grey), PNG's
// deflate 1032 bytes of filtered rows a byte, a run-length TGA 128 pixels per packet of a count
// and one pixel, a PackBits PSD 128 bytes of a channel per 2, uncompressed TGA, BMP and PSD
// their pixels' own bytes. Headers, palettes and tables are not
// counted. 0 when data is no format the decoder reads.
std::uint64_t least_file_bytes(const unsigned char* data, std::size_t size, long long width, long long height);

// The bytes of filtered rows (a filter byte and its packed samples for each row of each pass)
// that a PNG of width x height pixels inflates to, as its header gives them; 0 when data is no
// PNG. The decoder inflates what its data chunks hold, whatever the image takes: past twice
// this, and past twice the file's size, which its data chunks take, that is no PNG's image.
// Whether a PNG has a transparency chunk (tRNS) before its image data, which the decoder takes
// (after it, the decoder fails): a grey or RGB image then decodes with an alpha channel more
// than its header's colour type gives. False when data is no PNG.
bool png_transparency_first(const unsigned char* data, std::size_t size);

std::uint64_t png_filtered_bytes(const unsigned char* data, std::size_t size, long long width, long long height);

} // namespace image
