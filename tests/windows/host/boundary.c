/* A Lua C module built with mingw-w64 against lua51.dll, for the host tests under Wine:
 *   raise(message)   raises message from C (a longjmp through this module's frame)
 *   call(f, ...)     calls f, whose error unwinds through this module's frame
 *   twice(n)         2 * n, with luaL_checknumber's own error for a non-number
 * Built as boundary.dll (luaopen_boundary); built again as foreign.dll linked against a
 * lua52.dll, and as noopen.dll whose open function has another name (LUAOPEN below). */
#include <lauxlib.h>
#include <lua.h>

#ifndef LUAOPEN
#define LUAOPEN luaopen_boundary
#endif

static int raise(lua_State *L)
{
    return luaL_error(L, "%s", luaL_checkstring(L, 1));
}

static int call(lua_State *L)
{
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

static int twice(lua_State *L)
{
    lua_pushnumber(L, 2 * luaL_checknumber(L, 1));
    return 1;
}

static const luaL_Reg functions[] = {
    {"raise", raise},
    {"call", call},
    {"twice", twice},
    {NULL, NULL},
};

__declspec(dllexport) int LUAOPEN(lua_State *L)
{
    lua_newtable(L);
    luaL_register(L, NULL, functions);
    return 1;
}
