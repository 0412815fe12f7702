#pragma once
// Whether a display list is being compiled, and what it holds so far: shared by the gl and glu
// modules, which both put drawing into lists.
//
// Mesa's compiler crashes (reading address 0x5) at glEndList when the list calls, directly or
// through other lists, a list that does not exist, or no longer does, and the list also draws
// in ways that make the compiler look at the state the called lists leave: a primitive whose
// vertices gain an attribute after its first vertex (glColor after glVertex), an evaluation
// between glBegin and glEnd (glEvalCoord*, glEvalPoint*, GLU's NURBS, and glEvalMesh* under
// GL_COMPILE_AND_EXECUTE, which runs at once and stores the evaluations it makes, as does a
// list called then that holds a mesh), a call of a list between glBegin and glEnd, or a
// primitive still open at glEndList. Which lists exist at the end cannot be known when a list
// is named (glDeleteLists runs at once, even while a list is compiled, and a list may name lists
// yet to be made), and the per-vertex calls are not watched, so while a list is compiled the
// modules keep calls of lists and drawing apart:
//   - glCallList and glCallLists are refused in a list that draws (glBegin, glDrawArrays,
//     glDrawElements, glEvalMesh* under GL_COMPILE_AND_EXECUTE, gluEndSurface, gluEndCurve,
//     GLU's quadrics: a sphere with flat normals gives its vertices a normal after the first),
//     and under GL_COMPILE_AND_EXECUTE once a list of the context holds a mesh (glEvalMesh*,
//     GLU's NURBS), which the lists called might run;
//   - those drawing calls are refused in a list that calls lists;
//   - glEndList is refused between glBegin and glEnd.
// Lua-free.
#include <GL/gl.h>

#include "common/gl_context_generation.h"

namespace displaylists {

// What the list being compiled holds so far.
struct List {
    bool primitive_open = false;
    bool calls_lists = false; // glCallList or glCallLists
    bool draws = false;
};

struct State {
    unsigned generation = 0;    // the context (binding::gl_context_generation) the rest is about
    bool compiling = false;
    bool executing = false;     // GL_COMPILE_AND_EXECUTE
    bool meshes_listed = false; // a list of the context holds a mesh
    List list;
};
inline State state;

inline bool compiling()
{
    return state.generation == binding::gl_context_generation && state.compiling;
}

// After glNewList and glEndList: whether OpenGL now compiles a list (it answers no query
// between glBegin and glEnd, where it refuses both calls: the state stands then).
inline void read_compiling()
{
    if (state.generation != binding::gl_context_generation)
        state = State{binding::gl_context_generation, false, false, false, List{}};
    GLint mode = -1;
    glGetIntegerv(GL_LIST_MODE, &mode);
    if (mode == -1)
        return;
    const bool now = mode != 0;
    if (now != state.compiling)
        state.list = List{}; // a new list starts afresh; a closed one leaves nothing
    state.compiling = now;
    state.executing = mode == GL_COMPILE_AND_EXECUTE;
}

// Before a call that draws into the list being compiled (glEvalMesh*: mesh; GLU's NURBS: mesh,
// always counted as drawing): null when it may go ahead (and is then noted), else why not.
inline const char* refuse_drawing(bool mesh = false, bool always_draws = true)
{
    if (!compiling())
        return nullptr;
    if (mesh)
        state.meshes_listed = true;
    if (!always_draws && !state.executing)
        return nullptr; // stored as it is, run when the list is called
    if (state.list.calls_lists)
        return "in a display list that calls lists (glCallList, glCallLists): a list either calls lists or draws";
    state.list.draws = true;
    return nullptr;
}

// Before glBegin.
inline const char* refuse_begin(GLenum mode)
{
    // Mesa takes the primitive types up to GL_PATCHES, by its extensions; others open nothing.
    if (mode > 0x000E)
        return nullptr;
    const char* why = refuse_drawing();
    if (!why && state.compiling)
        state.list.primitive_open = true;
    return why;
}

// Before glEnd.
inline void end()
{
    state.list.primitive_open = false;
}

// Before glCallList and glCallLists.
inline const char* refuse_list_call()
{
    if (!compiling())
        return nullptr;
    if (state.list.primitive_open)
        return "between glBegin and glEnd while a display list is compiled";
    if (state.list.draws)
        return "in a display list that draws (glBegin, glDrawArrays, glDrawElements, glEvalMesh, GLU's NURBS and quadrics): a list "
               "either calls lists or draws";
    if (state.executing && state.meshes_listed)
        return "under GL_COMPILE_AND_EXECUTE once a list holds a mesh (glEvalMesh, GLU's NURBS), which the lists called "
               "might run";
    state.list.calls_lists = true;
    return nullptr;
}

// Before glEndList.
inline bool primitive_open_in_list()
{
    return compiling() && state.list.primitive_open;
}

} // namespace displaylists
