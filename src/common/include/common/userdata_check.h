#pragma once
// Checks of a binding's own userdata types.
//
// Every method of a userdata type is registered with the type's metatable as upvalue 1, so
// the check is a pointer comparison instead of luaL_checkudata's registry lookup by name.
// It also insists on a full userdata of the type's own block size: the debug library can
// hang any metatable on any value, and a light userdata or a foreign block must never be
// taken for one of ours.
#include <cstddef>

#include <lua.hpp>

namespace binding {

// Whether the value at idx is a full userdata of block_size bytes whose metatable is
// upvalue 1 of the running function.
inline bool is_own_udata(lua_State* L, int idx, size_t block_size)
{
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != block_size || !lua_getmetatable(L, idx))
        return false;
    bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
    lua_pop(L, 1);
    return same;
}

// Returns the block of the userdata at idx when is_own_udata holds for it; raises the
// library's type error naming type_name otherwise.
inline void* check_own_udata(lua_State* L, int idx, const char* type_name, size_t block_size)
{
    if (!is_own_udata(L, idx, block_size))
        luaL_typerror(L, idx, type_name);
    return lua_touserdata(L, idx);
}

// The same for variable-sized blocks: returns the block and stores its size in *block_size.
inline void* check_own_udata_sized(lua_State* L, int idx, const char* type_name, size_t* block_size)
{
    if (lua_type(L, idx) == LUA_TUSERDATA && lua_getmetatable(L, idx)) {
        bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
        lua_pop(L, 1);
        if (same) {
            *block_size = lua_objlen(L, idx);
            return lua_touserdata(L, idx);
        }
    }
    luaL_typerror(L, idx, type_name);
    return nullptr;
}

// Registers funcs into the table at the top of the stack, each as a closure whose upvalue 1
// is the metatable at metatable_index (an absolute index).
inline void register_with_metatable(lua_State* L, int metatable_index, const luaL_Reg* funcs)
{
    for (; funcs->name; ++funcs) {
        lua_pushvalue(L, metatable_index);
        lua_pushcclosure(L, funcs->func, 1);
        lua_setfield(L, -2, funcs->name);
    }
}

} // namespace binding
