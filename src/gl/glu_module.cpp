// The "glu" module: the OpenGL utility library, one wrapper per function derived from <GL/glu.h>.
#include "gl_module.h"

#include <GL/glu.h>

#include "module_tables.h"
#include "native_call.h"

namespace {

using glbind::As;

// glu__gluName: the wrapper of gluName.
#define GLBIND_FUNCTION(name) constexpr lua_CFunction glu__##name = glbind::binding<&name>::call;
#define GLBIND_FUNCTION_AS(name, ...) constexpr lua_CFunction glu__##name = glbind::binding<&name, glbind::kinds<__VA_ARGS__>>::call;
#include "glu_functions.inc"
#undef GLBIND_FUNCTION
#undef GLBIND_FUNCTION_AS

#define GLBIND_FUNCTION(name) {#name, glu__##name},
#define GLBIND_FUNCTION_AS(name, ...) GLBIND_FUNCTION(name)
const luaL_Reg functions[] = {
#include "glu_functions.inc"
    {nullptr, nullptr},
};
#undef GLBIND_FUNCTION
#undef GLBIND_FUNCTION_AS

#define GLBIND_CONSTANT(name) {#name, static_cast<int32_t>(static_cast<uint32_t>(name))},
#define GLBIND_CONSTANT_VALUE(name, value) {#name, static_cast<int32_t>(static_cast<uint32_t>(value))},
const glbind::Constant constants[] = {
#include "glu_constants.inc"
    {nullptr, 0},
};
#undef GLU_CONSTANT
#undef GLBIND_CONSTANT_VALUE

} // namespace

extern "C" int luaopen_glu(lua_State* L)
{
    glbind::new_module_table(L, constants, functions);
    return 1;
}
