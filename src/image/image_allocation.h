#pragma once
// The memory of the module's stb_image copy (stb_image_copy.h).
//
// Every block is zero-filled, also the part a reallocation adds, so that what a decoder does not
// write is zero. No single block may exceed most_block_bytes: a backstop behind the size check
// of decoder.h for input whose header the check could not read; the decoder then fails with
// "outofmem".
#include <cstddef>

namespace image::allocation {

// Twice the largest image (decoder.h), for the 16-bit intermediates of PNGs, and some room.
inline constexpr std::size_t most_block_bytes = (std::size_t{2} << 30) + (std::size_t{16} << 20);

void* zeroed(std::size_t size);
void* grow_zeroed(void* block, std::size_t old_size, std::size_t new_size);
void release(void* block);

// While a growth_scope lives on a thread, no block of that thread grows past its limit: the
// reallocation fails, and so the decoder, with "outofmem"; grown_past() then says so. Blocks
// are still made at any size up to most_block_bytes: the limit is on what a decoder grows as
// its input leads it (a PNG's inflated data), not on what its header fixes.
class growth_scope {
public:
    explicit growth_scope(std::size_t limit);
    ~growth_scope();
    growth_scope(const growth_scope&) = delete;
    growth_scope& operator=(const growth_scope&) = delete;
    // Whether a block was refused a growth past the limit in this scope.
    bool grown_past() const;

private:
    std::size_t was_limit_;
    bool was_refused_;
};

// While a plain_scope lives on a thread, blocks of that thread are not zero-filled: the
// baseline of the benchmark, stb_image as it comes.
class plain_scope {
public:
    plain_scope();
    ~plain_scope();
    plain_scope(const plain_scope&) = delete;
    plain_scope& operator=(const plain_scope&) = delete;

private:
    bool was_zeroing_;
};

} // namespace image::allocation
