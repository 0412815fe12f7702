// The "gl" module: OpenGL 1.1, one wrapper per entry point derived from <GL/gl.h>.
#include "gl_module.h"

#include <GL/gl.h>

#include "module_tables.h"
#include "native_call.h"

namespace {

using glbind::As;

// gl__glName: the wrapper of glName.
#define GLBIND_FUNCTION(name) constexpr lua_CFunction gl__##name = glbind::binding<&name>::call;
#define GLBIND_FUNCTION_AS(name, ...) constexpr lua_CFunction gl__##name = glbind::binding<&name, glbind::kinds<__VA_ARGS__>>::call;
#include "gl_functions.inc"
#undef GLBIND_FUNCTION
#undef GLBIND_FUNCTION_AS

#define GLBIND_FUNCTION(name) {#name, gl__##name},
#define GLBIND_FUNCTION_AS(name, ...) GLBIND_FUNCTION(name)
const luaL_Reg functions[] = {
#include "gl_functions.inc"
    {nullptr, nullptr},
};
#undef GLBIND_FUNCTION
#undef GLBIND_FUNCTION_AS

#define GLBIND_CONSTANT(name) {#name, static_cast<int32_t>(static_cast<uint32_t>(name))},
#define GLBIND_CONSTANT_VALUE(name, value) {#name, static_cast<int32_t>(static_cast<uint32_t>(value))},
const glbind::Constant constants[] = {
#include "gl_constants.inc"
    {nullptr, 0},
};
#undef GL_CONSTANT
#undef GLBIND_CONSTANT_VALUE

} // namespace

extern "C" int luaopen_gl(lua_State* L)
{
    glbind::new_module_table(L, constants, functions);
    return 1;
}
