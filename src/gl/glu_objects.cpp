#include "gl/glu_objects.h"

#include <new>
#include <unordered_map>

namespace gluobjects {

namespace {

// The objects of every Lua state of the process: GLU objects are process-wide too.
std::unordered_map<const void*, Entry>& live()
{
    static std::unordered_map<const void*, Entry> objects;
    return objects;
}

} // namespace

bool add(const void* object, Kind kind) noexcept
{
    try {
        live()[object] = Entry{kind, {}};
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

Entry* find(const void* object) noexcept
{
    auto it = live().find(object);
    return it == live().end() ? nullptr : &it->second;
}

void remove(const void* object) noexcept
{
    live().erase(object);
}

} // namespace gluobjects
