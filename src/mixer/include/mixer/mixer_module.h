#pragma once

struct lua_State;

// Opens the "mixer" module: returns a fresh table (init, uninit, load_wav, load_ogg,
// channel_fade_to, channel_stop) and sets no global. Registered in package.preload by the host.
extern "C" int luaopen_mixer(lua_State* L);
