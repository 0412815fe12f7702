#pragma once
// The host's one setting of glibc's allocator, shared with the image benchmark so that it
// measures what ships.
//
// Big blocks (decoded images and their pixel strings, sounds) come and go in batches: Lua's
// collector frees several pixel strings at once. With glibc's defaults the freed top of the
// heap then goes back to the system, or the next block is a fresh mapping, and each decode
// writes into new pages: a 1024 x 1024 PNG loaded in a loop took 2.7 to 3.1 times as long (about
// 2900 page faults a load), the same whether the pixels came from the stb_image module or from
// a bare decoder call. Blocks up to 32 MB (glibc's largest threshold) come from the heap, and up
// to 64 MB of free heap top is kept for the next ones.
#include <malloc.h>

namespace host {

inline void keep_heap_for_reuse()
{
#ifdef M_MMAP_THRESHOLD // glibc; Windows' heap has no such settings
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace host
