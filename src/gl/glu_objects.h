#pragma once
// The GLU objects that the glu module created and has not deleted, by address and kind.
//
// A handle is a plain light userdata, so a script can pass a deleted object, one of another
// kind (a quadric to a tessellator function) or any other address; GLU would use it as its own
// object and crash or free it twice. Every function on an object looks its handle up here
// first. A NURBS object carries the state of its call order (glu_rules.h). Lua-free.
#include "gl/glu_rules.h"

namespace gluobjects {

enum class Kind : unsigned char { quadric, tess, nurbs };

struct Entry {
    Kind kind;
    glurules::Nurbs nurbs; // used by NURBS objects only
};

// Records a new object; false if memory ran out (the caller then deletes the object).
bool add(const void* object, Kind kind) noexcept;
// The live object at this address, or null.
Entry* find(const void* object) noexcept;
void remove(const void* object) noexcept;

} // namespace gluobjects
