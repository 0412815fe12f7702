#pragma once
// The "glfw" Lua module: window, input and time over the GLFW 2.6 layer.

struct lua_State;

// Opens the module: registers its table as the global glfw and package.loaded.glfw, and
// returns nothing, so that require yields that table. Registered in package.preload by the host.
extern "C" int luaopen_glfw(lua_State* L);
