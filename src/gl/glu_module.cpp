// The "glu" module: the OpenGL utility library, one wrapper per function derived from <GL/glu.h>.
#include "gl_module.h"

#include <GL/glu.h>

#include "gl/glu_guards.h"

#define GLBIND_FUNCTIONS_FILE "glu_functions.inc"
#define GLBIND_CONSTANTS_FILE "glu_constants.inc"
#define GLBIND_WRAPPER(name) glu__##name
#include "module_definition.inc"

extern "C" int luaopen_glu(lua_State* L)
{
    glbind::new_module_table(L, constants, functions);
    return 1;
}
