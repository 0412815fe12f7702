#pragma once
// The tables of the gl and glu modules and how a module table is built from them.
#include <cstdint>

#include <lua.hpp>

namespace glbind {

struct Constant {
    const char* name; // null in the closing row
    int32_t value;    // read back as signed: all 32 bits set is -1
};

// A new table holding the constants, then the functions; left on the stack.
inline void new_module_table(lua_State* L, const Constant* constants, const luaL_Reg* functions)
{
    lua_newtable(L);
    for (const Constant* c = constants; c->name; ++c) {
        lua_pushnumber(L, c->value);
        lua_setfield(L, -2, c->name);
    }
    luaL_register(L, nullptr, functions);
}

} // namespace glbind
