#pragma once
// Whether a display list is being compiled, and whether its last glBegin has had its glEnd.
//
// Mesa's compiler crashes (reading address 0x5) at glEndList when the list calls, directly or
// through other lists, a list that does not exist, or no longer does, and the list also has
// one of: such a call between glBegin and glEnd; a glEvalCoord* or glEvalPoint* call between
// them; a primitive still open at glEndList (a glBegin without glEnd). Which lists exist at
// the end cannot be known when a list is named (glDeleteLists runs at once, even while a list
// is compiled, and a list may name lists yet to be made), so while a list is compiled the gl
// module refuses: glCallList and glCallLists between glBegin and glEnd, or once the list has
// evaluated between them; glEvalCoord* and glEvalPoint* between them once the list has called
// a list; glEndList between them. Lua-free.
#include <GL/gl.h>

namespace displaylists {

struct State {
    unsigned generation = 0; // the context (binding::gl_context_generation) the rest is about
    bool compiling = false;
    bool primitive_open = false;
    bool calls_lists = false;            // the list being compiled calls lists
    bool evaluates_in_primitive = false; // it has glEvalCoord* or glEvalPoint* between glBegin and glEnd
};
extern State state;

// After glNewList and glEndList: whether OpenGL now compiles a list (it answers no query
// between glBegin and glEnd, where it refuses both calls: the state stands then).
void read_compiling();

// glBegin and glEnd while a list is compiled, before the call.
inline void begin(GLenum mode)
{
    // Mesa takes the primitive types up to GL_PATCHES, by its extensions; others open nothing.
    if (state.compiling && mode <= 0x000E)
        state.primitive_open = true;
}
inline void end()
{
    state.primitive_open = false;
}

// Whether a list is being compiled and its primitive is open: before glEndList.
bool primitive_open_in_list();

// Before glCallList and glCallLists, and before the glEvalCoord and glEvalPoint functions:
// null when the call may go ahead (and is then noted), else why not.
const char* refuse_list_call();
const char* refuse_evaluation();

} // namespace displaylists
