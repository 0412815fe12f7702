#pragma once
// Native addresses taken from Lua arguments.
//
// checkpointer is the one convention of the graphics bindings: a light userdata passes its
// address; a string (or a number, which Lua turns into its string form in place) passes the
// address of its own bytes; anything else is an argument error. Nothing is copied or kept.
//
// Lua's strings are shared and interned, so their bytes must never be written by native code,
// used as a native object or run as code. Parameters of that sort take only a light userdata:
// check_native_address refuses a string or a number with a message of its own and keeps the
// common message for everything else.
#include <lua.hpp>

namespace binding {

inline void* checkpointer(lua_State* L, int idx)
{
    if (lua_type(L, idx) == LUA_TLIGHTUSERDATA)
        return lua_touserdata(L, idx);
    if (lua_isstring(L, idx))
        return const_cast<char*>(lua_tolstring(L, idx, nullptr));
    luaL_argerror(L, idx, "expected lightuserdata or string");
    return nullptr;
}

// What the address is used for, as the refusal of a string or number names it.
enum class AddressUse { written, object, code };

inline void* check_native_address(lua_State* L, int idx, AddressUse use)
{
    if (lua_type(L, idx) == LUA_TLIGHTUSERDATA)
        return lua_touserdata(L, idx);
    if (lua_isstring(L, idx)) {
        const char* what = use == AddressUse::written ? "a writable address"
                           : use == AddressUse::object ? "an object handle"
                                                       : "a native function address";
        luaL_argerror(L, idx, lua_pushfstring(L, "expected lightuserdata (%s), got %s", what, luaL_typename(L, idx)));
    }
    luaL_argerror(L, idx, "expected lightuserdata or string");
    return nullptr;
}

} // namespace binding
