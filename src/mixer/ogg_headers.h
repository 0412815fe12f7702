#pragma once
// A walk over the three Vorbis header packets of an Ogg file, before stb_vorbis sees it.
//
// stb_vorbis trusts the counts and sizes in those headers: a comment count that its allocation
// cannot hold makes it dereference a null pointer while it cleans up, a codebook of more values
// than an int can count makes it write past a block sized by the wrapped product, a mapping of
// 16 submaps writes past its arrays of 15, and fields read past the end of a packet shift a
// negative value (undefined behaviour). This walk reads every header field that stb_vorbis
// reads, in its order, and refuses a file whose fields do not fit in their packet or exceed the
// limits of the reference decoder (a codebook's dimensions × entries below 2^24) or of
// stb_vorbis (15 submaps). Everything else stb_vorbis checks itself, safely.
#include <cstddef>

namespace mixer {

struct vorbis_headers {
    // Bytes that stb_vorbis allocates for the comment header: the vendor string and every
    // comment, each rounded up to 8 as its allocator does, and the comment pointer list.
    std::size_t comment_memory = 0;
};

// True when the file starts with Ogg pages whose first three packets are Vorbis headers that
// stb_vorbis can read without harm; facts (optional) receives what the caller needs to size
// stb_vorbis's memory.
bool check_vorbis_headers(const unsigned char* data, std::size_t size, vorbis_headers* facts);

} // namespace mixer
