#include "luaglfw_args.h"

#include <cstdlib>

namespace luaglfw {

namespace {

[[noreturn]] void raise_bare(lua_State* L, const char* prefix, const char* name)
{
    lua_settop(L, 0);
    lua_pushstring(L, prefix);
    lua_pushstring(L, name);
    lua_concat(L, 2);
    lua_error(L);
    // lua_error does not return. Not an endless loop here: on 64-bit Windows the unwinder that
    // carries the error to its pcall reads a jump to itself at the return address as this
    // function's epilogue, and Lua's longjmp then comes back here and spins.
    std::abort();
}

} // namespace

void badArgs(lua_State* L, int expected, const char* name)
{
    if (lua_gettop(L) != expected)
        raise_bare(L, "Bad arguments passed to function: ", name);
}

int unsupportedFunction(lua_State* L, const char* name)
{
    raise_bare(L, "Unsupported function: ", name);
}

const char* to_text(lua_State* L, int idx, const char* name)
{
    const int type = lua_type(L, idx);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        raise_bare(L, "Bad arguments passed to function: ", name);
    return lua_tostring(L, idx);
}

} // namespace luaglfw
