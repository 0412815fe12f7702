/*
 * Allocates, grows and frees heap blocks under per-thread settings that scope objects save when
 * constructed and put back when destroyed, so scopes must end in reverse order, on the thread that
 * began them.
 */
#include "image_allocation.h"

#include <cstdlib>
#include <cstring>

namespace image::allocation {

namespace {
thread_local bool zeroing = true;
thread_local std::size_t growth_limit = most_block_bytes;
thread_local bool growth_refused = false;
}

void* zeroed(std::size_t size)
{
    if (size > most_block_bytes)
        return nullptr;
    return zeroing ? std::calloc(1, size) : std::malloc(size);
}

void* grow_zeroed(void* block, std::size_t old_size, std::size_t new_size)
{
    if (new_size > most_block_bytes)
        return nullptr;
    // A block already over the limit may still shrink. A refusal leaves the old block allocated,
    // for the caller to release.
    if (new_size > growth_limit && new_size > old_size) {
        growth_refused = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, new_size));
    if (grown && zeroing && new_size > old_size)
        std::memset(grown + old_size, 0, new_size - old_size);
    return grown;
}

void release(void* block)
{
    std::free(block);
}

growth_scope::growth_scope(std::size_t limit) : was_limit_(growth_limit), was_refused_(growth_refused)
{
    // A nested scope can only tighten the limit: 100 inside 50 stays 50.
    growth_limit = limit < growth_limit ? limit : growth_limit;
    growth_refused = false;
}

growth_scope::~growth_scope()
{
    growth_limit = was_limit_;
    // Drops this scope's refusal, so an enclosing scope's grown_past() does not report it.
    growth_refused = was_refused_;
}

bool growth_scope::grown_past() const
{
    return growth_refused;
}

plain_scope::plain_scope() : was_zeroing_(zeroing)
{
    zeroing = false;
}

plain_scope::~plain_scope()
{
    zeroing = was_zeroing_;
}

} // namespace image::allocation
