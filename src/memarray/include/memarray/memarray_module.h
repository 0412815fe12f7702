#pragma once

struct lua_State;

// Opens the "memarray" module: returns its table and also stores it in the global `memarray`.
extern "C" int luaopen_memarray(lua_State* L);
