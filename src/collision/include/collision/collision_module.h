#pragma once
// The "collision.native" module: immutable convex polygons and their collision test.

struct lua_State;

// Opens the module: returns a fresh table holding make_polygon and collide, and sets no
// global. Registered in package.preload by the host.
extern "C" int luaopen_collision_native(lua_State* L);
