#pragma once
// Native addresses taken from Lua arguments.
//
// checkpointer is the one convention of the graphics bindings: a light userdata passes its
// address; a string (or a number, which Lua turns into its string form in place) passes the
// address of its own bytes; anything else is an argument error. Nothing is copied or kept.
//
// Lua's strings are shared and interned, so their bytes must never be written by native code,
// used as a native object or run as code. Parameters of that sort take only a light userdata:
// check_native_address refuses anything else with a message saying what to pass.
#include <lua.hpp>

namespace binding {

inline void* checkpointer(lua_State* L, int idx)
{
    if (lua_type(L, idx) == LUA_TLIGHTUSERDATA)
        return lua_touserdata(L, idx);
    if (lua_isstring(L, idx))
        return const_cast<char*>(lua_tolstring(L, idx, nullptr));
    luaL_argerror(L, idx,
                  lua_pushfstring(L, "expected lightuserdata or string (such as :ptr() of a memory array), got %s", luaL_typename(L, idx)));
    return nullptr;
}

// What the address is used for, as the refusal of any other value names it.
enum class AddressUse { written, object, code };

// Every refusal says what to pass instead: a memory array itself, a table or a string is the
// usual slip where its :ptr() was meant.
inline void* check_native_address(lua_State* L, int idx, AddressUse use)
{
    if (lua_type(L, idx) == LUA_TLIGHTUSERDATA)
        return lua_touserdata(L, idx);
    const char* what = use == AddressUse::written  ? "a writable address: pass :ptr() of a memory array"
                       : use == AddressUse::object ? "an object handle: pass what the gluNew function returned"
                                                   : "a native function address: a light userdata from a C module";
    luaL_argerror(L, idx, lua_pushfstring(L, "expected lightuserdata (%s), got %s", what, luaL_typename(L, idx)));
    return nullptr;
}

} // namespace binding
