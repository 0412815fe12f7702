#pragma once
// The "stb_image" module: image files decoded into strings of 8-bit pixel components.

struct lua_State;

// Opens the module: returns a fresh table holding load and load_from_string, and sets no
// global. Registered in package.preload by the host.
extern "C" int luaopen_stb_image(lua_State* L);
