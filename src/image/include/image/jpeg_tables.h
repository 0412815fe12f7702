#pragma once
// A check that keeps corrupt JPEG Huffman tables away from the decoder.
//
// This release of the decoder trusts two things that a corrupt file can get wrong: it builds
// each Huffman table from the file's 16 code counts without checking that they sum to at most
// 256, the size of the table's arrays, so a bigger table writes past them; and it decodes a
// scan with whatever tables the scan names, also those that no DHT segment ever defined,
// whose memory was never written. Input with either defect is refused before the decoder sees
// it.
#include <cstddef>

namespace image {

// nullptr when the decoder can be given data; else the decoder-style failure text for the
// first defect found: "bad DHT header" (a table of more than 256 codes) or "bad huffman code"
// (a scan that decodes with a table not defined before it). Data not taken for a JPEG (its
// first marker, after any 0xFF fill, is not SOI) always passes.
//
// Segments are walked by their lengths and entropy-coded data is scanned for markers, as the
// decoder reads them. Where the decoder would stop at an error first, the walk goes on: it
// may refuse a file for a defect that the decoder would never reach, and such a file fails
// either way.
const char* jpeg_table_defect(const unsigned char* data, std::size_t size);

} // namespace image
