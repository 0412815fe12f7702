#pragma once
// Which client arrays the current context has enabled, and which of them have a pointer.
//
// glDrawArrays, glDrawElements and glArrayElement read every enabled client array; one enabled
// without a pointer makes the driver read from address 0, as in C. The gl module keeps this
// copy of that state so that the check before those calls is a few instructions: after each
// call that changes the state it reads the changed part back from OpenGL (so the copy follows
// what OpenGL did, errors included), and a new context (binding::gl_context_generation) starts
// from OpenGL's defaults. Between glBegin and glEnd, where OpenGL answers no query and refuses
// those calls, nothing is read and the copy stands.
//
// Those calls are all the routes: the client-state calls are never stored in display lists,
// except glEnable and glDisable of an array, which Mesa's legacy contexts take and store; the
// module refuses those while a list is compiled (array_compiled_into_list), so that no list
// changes the arrays behind its back. Lua-free.
#include <GL/gl.h>

namespace clientarrays {

// After glEnableClientState/glDisableClientState/glEnable/glDisable(cap) (other capabilities
// are ignored), a gl*Pointer call (naming its array by capability), and after
// glInterleavedArrays or glPopClientAttrib.
void read_enabled(GLenum cap);
void read_pointer(GLenum cap);
void read_all();

// The array's capability name (e.g. "GL_COLOR_ARRAY") when cap names a client array and a
// display list is being compiled, which would store glEnable(cap) or glDisable(cap); else null.
const char* array_compiled_into_list(GLenum cap);

// The capability name of the first enabled array without a pointer (e.g. "GL_COLOR_ARRAY"),
// or null when every enabled array has one.
const char* enabled_without_pointer();

// Its pointer function, for the message (e.g. "glColorPointer").
const char* pointer_function(const char* cap_name);

} // namespace clientarrays
