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
// primitive still open at glEndList. The per-vertex calls are not watched, so while a list is
// compiled the modules keep drawing apart from calls of lists they cannot vouch for. A call of
// glCallList is vouched for when the list it names, and every list reached from it through the
// calls the module saw compiled, exists at the time (under GL_COMPILE_AND_EXECUTE, only before
// the list draws: Mesa answers no glIsList after that); glCallLists (whose names depend on
// glListBase, which lists may change) never is. So:
//   - glCallList of a list not vouched for, and glCallLists, are refused in a list that draws
//     (glBegin, glDrawArrays, glDrawElements, glEvalMesh* under GL_COMPILE_AND_EXECUTE,
//     gluEndSurface, gluEndCurve,
//     GLU's quadrics: a sphere with flat normals gives its vertices a normal after the first), and any call of a list under GL_COMPILE_AND_EXECUTE once a
//     list of the context holds a mesh (glEvalMesh*, GLU's NURBS), which the lists called might run;
//   - those drawing calls are refused in a list that makes such a call;
//   - glDeleteLists is refused while the list compiled calls lists (it runs at once, and would
//     take away a list vouched for);
//   - glEndList is refused between glBegin and glEnd, and so is any call of a list.
// Lua-free.
#include <GL/gl.h>

#include <unordered_map>
#include <vector>

#include "common/gl_context_generation.h"

namespace displaylists {

// What the list being compiled holds so far.
struct List {
    bool primitive_open = false;
    bool calls_lists = false;  // glCallList or glCallLists
    bool calls_unknown = false; // a call not vouched for (see above)
    bool draws = false;
    GLuint name = 0;
    std::vector<GLuint> called; // the lists glCallList named
};

// The lists a compiled list calls, as the module saw them compiled.
struct Calls {
    bool unknown = false; // glCallLists, or a list not vouched for at the time
    std::vector<GLuint> lists;
};

struct State {
    unsigned generation = 0;    // the context (binding::gl_context_generation) the rest is about
    bool compiling = false;
    bool executing = false;     // GL_COMPILE_AND_EXECUTE
    bool meshes_listed = false; // a list of the context holds a mesh
    List list;
    std::unordered_map<GLuint, Calls> calls; // lists compiled with calls of lists
};
inline State state;

inline bool compiling()
{
    return state.generation == binding::gl_context_generation && state.compiling;
}

// After glNewList and glEndList: whether OpenGL now compiles a list (it answers no query
// between glBegin and glEnd, where it refuses both calls: the state stands then).
// name: the list glNewList named (the one a new list gets), 0 after glEndList.
inline void read_compiling(GLuint name = 0)
{
    if (state.generation != binding::gl_context_generation)
        state = State{binding::gl_context_generation, false, false, false, List{}, {}};
    GLint mode = -1;
    glGetIntegerv(GL_LIST_MODE, &mode);
    if (mode == -1)
        return;
    const bool now = mode != 0;
    if (state.compiling && !now) { // a list closed: what it calls stays known
        if (state.list.calls_lists)
            state.calls[state.list.name] = Calls{state.list.calls_unknown, std::move(state.list.called)};
        else
            state.calls.erase(state.list.name);
    }
    if (now != state.compiling) {
        state.list = List{}; // a new list starts afresh; a closed one leaves nothing
        state.list.name = name;
    }
    state.compiling = now;
    state.executing = mode == GL_COMPILE_AND_EXECUTE;
}

// Whether the list named exists, with every list reached from it through the calls seen.
inline bool vouched_for(GLuint name)
{
    if (name == state.list.name)
        return false; // the list compiled replaces it at glEndList
    if (state.executing && state.list.draws)
        return false; // Mesa's glIsList answers false (and flags an error) there once a primitive has run
    std::vector<GLuint> pending{name}, seen;
    while (!pending.empty()) {
        const GLuint next = pending.back();
        pending.pop_back();
        bool again = false;
        for (GLuint done : seen)
            again = again || done == next;
        if (again)
            continue;
        if (seen.size() > 4096 || !glIsList(next))
            return false;
        seen.push_back(next);
        const auto found = state.calls.find(next);
        if (found == state.calls.end())
            continue;
        if (found->second.unknown)
            return false;
        pending.insert(pending.end(), found->second.lists.begin(), found->second.lists.end());
    }
    return true;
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
    if (state.list.calls_unknown)
        return "in a display list that calls lists (glCallLists, or glCallList of a list that does not exist or calls "
               "one that does not): such a list cannot also draw";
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

// Before glCallList (one: the list it names) and glCallLists (one: false).
inline const char* refuse_list_call(bool one, GLuint name = 0)
{
    if (!compiling())
        return nullptr;
    if (state.list.primitive_open)
        return "between glBegin and glEnd while a display list is compiled";
    const bool known = one && vouched_for(name);
    if (!known && state.list.draws)
        return one ? "in a display list that draws (glBegin, glDrawArrays, glDrawElements, glEvalMesh, GLU's NURBS and quadrics), of a "
                     "list that does not exist or calls one that does not: such a list can call only lists that exist"
                   : "in a display list that draws (glBegin, glDrawArrays, glDrawElements, glEvalMesh, GLU's NURBS and quadrics): such a "
                     "list can call lists only one at a time with glCallList";
    if (state.executing && state.meshes_listed)
        return "under GL_COMPILE_AND_EXECUTE once a list holds a mesh (glEvalMesh, GLU's NURBS), which the lists called "
               "might run";
    state.list.calls_lists = true;
    state.list.calls_unknown = state.list.calls_unknown || !known;
    if (one)
        state.list.called.push_back(name);
    return nullptr;
}

// Before glDeleteLists.
inline const char* refuse_delete()
{
    if (compiling() && state.list.calls_lists)
        return "while the display list compiled calls lists (they must exist at glEndList)";
    return nullptr;
}

// After glDeleteLists: the calls of lists taken away are forgotten.
inline void deleted(GLuint first, GLsizei range)
{
    if (state.generation != binding::gl_context_generation || range <= 0)
        return;
    const GLuint last = first + static_cast<GLuint>(range - 1) < first ? ~GLuint{0} : first + static_cast<GLuint>(range - 1);
    std::erase_if(state.calls, [&](const auto& entry) { return entry.first >= first && entry.first <= last; });
}

// Before glEndList.
inline bool primitive_open_in_list()
{
    return compiling() && state.list.primitive_open;
}

} // namespace displaylists
