#pragma once

struct lua_State;

// Registers the native modules' openers in package.preload, so that each is opened by
// `require` when the game first asks for it. Leaves the stack as it found it.
void init_preloaders(lua_State* L);
