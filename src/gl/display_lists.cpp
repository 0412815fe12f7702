/*
 * Keeps calls of lists and evaluations inside a primitive from meeting in one display list:
 * whichever is let through first sets a flag in the shared state that turns the other away, until
 * read_compiling sees compilation start or stop.
 */
#include "display_lists.h"

#include "common/gl_context_generation.h"

namespace displaylists {

State state;

void read_compiling()
{
    if (state.generation != binding::gl_context_generation)
        state = State{binding::gl_context_generation};
    // Still -1 afterwards if OpenGL left the query unanswered.
    GLint mode = -1;
    glGetIntegerv(GL_LIST_MODE, &mode);
    if (mode == -1)
        return;
    const bool compiling = mode != 0;
    if (compiling != state.compiling)
        state = State{state.generation, compiling}; // a new list starts afresh; a closed one leaves nothing
}

namespace {

bool compiling()
{
    // State left from an earlier context counts as not compiling, even before read_compiling
    // resets it.
    return state.generation == binding::gl_context_generation && state.compiling;
}

} // namespace

bool primitive_open_in_list()
{
    return compiling() && state.primitive_open;
}

const char* refuse_list_call()
{
    if (!compiling())
        return nullptr;
    if (state.primitive_open)
        return "between glBegin and glEnd while a display list is compiled";
    if (state.evaluates_in_primitive)
        return "in a display list that evaluates (glEvalCoord, glEvalPoint) between glBegin and glEnd";
    // Reached only past both refusals, so a refused call leaves no mark.
    state.calls_lists = true;
    return nullptr;
}

const char* refuse_evaluation()
{
    // An evaluation outside a primitive passes unrecorded and blocks no later list call.
    if (!compiling() || !state.primitive_open)
        return nullptr;
    if (state.calls_lists)
        return "between glBegin and glEnd in a display list that calls lists (glCallList, glCallLists)";
    state.evaluates_in_primitive = true;
    return nullptr;
}

} // namespace displaylists
