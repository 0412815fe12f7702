#include "client_arrays.h"

#include <cstdint>
#include <cstring>

#include "common/gl_context_generation.h"

namespace clientarrays {

namespace {

struct Array {
    GLenum cap;
    GLenum pointer;
    const char* name;
    const char* pointer_function;
    bool since_1_1; // else it exists only in contexts of version 1.4 or later
};

// The fog coordinate and secondary colour arrays can be enabled by number, but the module has
// no function that gives them a pointer.
const Array arrays[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, "GL_VERTEX_ARRAY", "glVertexPointer", true},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, "GL_NORMAL_ARRAY", "glNormalPointer", true},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, "GL_COLOR_ARRAY", "glColorPointer", true},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, "GL_INDEX_ARRAY", "glIndexPointer", true},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, "GL_TEXTURE_COORD_ARRAY", "glTexCoordPointer", true},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, "GL_EDGE_FLAG_ARRAY", "glEdgeFlagPointer", true},
    {0x8457 /* GL_FOG_COORD_ARRAY */, 0x8456, "GL_FOG_COORD_ARRAY", "glFogCoordPointer (not in this module)", false},
    {0x845E /* GL_SECONDARY_COLOR_ARRAY */, 0x845D, "GL_SECONDARY_COLOR_ARRAY", "glSecondaryColorPointer (not in this module)", false},
};
constexpr int array_count = sizeof arrays / sizeof arrays[0];

struct State {
    unsigned generation = 0;
    uint8_t enabled = 0;
    uint8_t has_pointer = 0;
    // Arrays that were ever enabled in this context: the later ones are read back only then,
    // since asking a context that lacks them would record GL_INVALID_ENUM.
    uint8_t seen = 0;
};
State state;

int index_of(GLenum cap)
{
    for (int i = 0; i < array_count; ++i)
        if (arrays[i].cap == cap)
            return i;
    return -1;
}

void follow_context()
{
    if (state.generation != binding::gl_context_generation)
        state = State{binding::gl_context_generation};
}

void set_bit(uint8_t& bits, int i, bool on)
{
    bits = static_cast<uint8_t>(on ? bits | (1u << i) : bits & ~(1u << i));
}

void read_enabled_at(int i)
{
    const bool on = glIsEnabled(arrays[i].cap) == GL_TRUE;
    set_bit(state.enabled, i, on);
    if (on)
        set_bit(state.seen, i, true);
}

void read_pointer_at(int i)
{
    GLvoid* pointer = nullptr;
    glGetPointerv(arrays[i].pointer, &pointer);
    set_bit(state.has_pointer, i, pointer != nullptr);
}

// Between glBegin and glEnd OpenGL answers no query: it records GL_INVALID_OPERATION and leaves
// the answer unwritten, and glIsEnabled says false whatever the state. It refuses the calls that
// change the arrays' state there in the same way (with the same error, and only the first error
// is kept), so the copy stands as it is. GL_LIST_MODE is never -1 when OpenGL answers.
GLint answered_list_mode()
{
    GLint mode = -1;
    glGetIntegerv(GL_LIST_MODE, &mode);
    return mode;
}

bool queries_answered()
{
    return answered_list_mode() != -1;
}

} // namespace

void read_enabled(GLenum cap)
{
    follow_context();
    const int i = index_of(cap);
    if (i < 0 || !queries_answered())
        return;
    // A later array that was never enabled is asked about only if the call may have enabled it.
    read_enabled_at(i);
    if (state.seen & (1u << i))
        read_pointer_at(i);
}

void read_pointer(GLenum cap)
{
    follow_context();
    const int i = index_of(cap);
    if (i >= 0 && queries_answered())
        read_pointer_at(i);
}

void read_all()
{
    follow_context();
    if (!queries_answered())
        return;
    for (int i = 0; i < array_count; ++i)
        if (arrays[i].since_1_1 || (state.seen & (1u << i))) {
            read_enabled_at(i);
            read_pointer_at(i);
        }
}

const char* array_compiled_into_list(GLenum cap)
{
    const int i = index_of(cap);
    if (i < 0)
        return nullptr;
    const GLint mode = answered_list_mode();
    return mode == GL_COMPILE || mode == GL_COMPILE_AND_EXECUTE ? arrays[i].name : nullptr;
}

const char* enabled_without_pointer()
{
    if (state.generation != binding::gl_context_generation)
        return nullptr; // a new context: everything is disabled
    const unsigned missing = state.enabled & ~state.has_pointer;
    if (!missing)
        return nullptr;
    for (int i = 0; i < array_count; ++i)
        if (missing & (1u << i))
            return arrays[i].name;
    return nullptr;
}

const char* pointer_function(const char* cap_name)
{
    for (const Array& a : arrays)
        if (std::strcmp(a.name, cap_name) == 0)
            return a.pointer_function;
    return "";
}

} // namespace clientarrays
