#include "preloaders.h"

#include <lua.hpp>

#include "collision/collision_module.h"
#include "gl/gl_module.h"
#include "glfw/luaglfw_module.h"
#include "image/stb_image_module.h"
#ifdef MINLUA_LUAJIT
#include "memarray_jit.h"
#endif
#include "memarray/memarray_module.h"
#include "mixer/mixer_module.h"

namespace {

// In registration order. Modules that are not built yet have no row: `require` then
// reports them as not found instead of opening a fake.
const luaL_Reg preloaders[] = {
    {"collision.native", luaopen_collision_native},
    {"gl", luaopen_gl},
    {"glfw", luaopen_glfw},
    {"glu", luaopen_glu},
    {"memarray", luaopen_memarray},
    {"mixer", luaopen_mixer},
    {"stb_image", luaopen_stb_image},
    {nullptr, nullptr},
};

} // namespace

void init_preloaders(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    lua_getfield(L, -1, "preload");
    for (const luaL_Reg* row = preloaders; row->name; ++row) {
        lua_pushcfunction(L, row->func);
        lua_setfield(L, -2, row->name);
    }
    lua_pop(L, 2);
#ifdef MINLUA_LUAJIT
    preload_memarray_for_luajit(L);
#endif
}
