#pragma once

struct lua_State;

// Open the "gl" and "glu" modules: each returns a new table of constants and functions.
extern "C" int luaopen_gl(lua_State* L);
extern "C" int luaopen_glu(lua_State* L);
