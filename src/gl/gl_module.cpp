// The "gl" module: OpenGL 1.1, one wrapper per entry point derived from <GL/gl.h>.
#include "gl_module.h"

#include <GL/gl.h>

#include "gl/gl_guards.h"

#define GLBIND_FUNCTIONS_FILE "gl_functions.inc"
#define GLBIND_CONSTANTS_FILE "gl_constants.inc"
#define GLBIND_WRAPPER(name) gl__##name
#include "module_definition.inc"

extern "C" int luaopen_gl(lua_State* L)
{
    glbind::new_module_table(L, constants, functions);
    return 1;
}
