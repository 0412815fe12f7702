// The "gl" module: OpenGL 1.1, one wrapper per entry point derived from <GL/gl.h>.
#include "gl/gl_module.h"

#include <GL/gl.h>
// Windows' gl.h has it only under its other name.
#ifndef GL_ALL_CLIENT_ATTRIB_BITS
#define GL_ALL_CLIENT_ATTRIB_BITS GL_CLIENT_ALL_ATTRIB_BITS
#endif

#include "gl_guards.h"

#define GLBIND_FUNCTIONS_FILE "gl_functions.inc"
#define GLBIND_CONSTANTS_FILE "gl_constants.inc"
#define GLBIND_WRAPPER(name) gl__##name
#include "module_definition.inc"

extern "C" int luaopen_gl(lua_State* L)
{
    glbind::new_module_table(L, constants, functions);
    return 1;
}
