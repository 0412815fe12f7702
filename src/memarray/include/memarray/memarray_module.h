#pragma once

struct lua_State;

// Opens the "memarray" module: returns its table and also stores it in the global `memarray`.
extern "C" int luaopen_memarray(lua_State* L);

namespace memarray {

// For a host that reads and writes elements with Lua code of its own (minlua-jit), after
// luaopen_memarray: pushes the arrays' metatable, then a function that returns, for an array,
// its element's scalar and write class (the enum values of memarray/element_types.h), its
// length and the address of element 0 (a light userdata, null when empty); for any other
// value, nothing. The module's own functions are unchanged by it.
void push_array_access(lua_State* L);

} // namespace memarray
