#pragma once

struct lua_State;

// minlua-jit: makes "memarray" open with element access in Lua that LuaJIT compiles (see the
// .cpp), in place of the plain preloader. Opens the ffi module for it. After init_preloaders,
// before any game code.
void preload_memarray_for_luajit(lua_State* L);
