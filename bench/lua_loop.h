#pragma once
// Cases written as a Lua chunk that returns function(n), a loop running the operation n times:
// the same source is loaded into the real state and the baseline state, so the loop and the
// dispatch are the same on both sides.
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "harness.h"

namespace bench {

// The reference case's function: a Lua-to-C call that does nothing.
inline int empty_call(lua_State*)
{
    return 0;
}

// Loads the case's loop into L and leaves it on the stack; exits on an error.
inline void load_loop(lua_State* L, const char* name, const char* source)
{
    if (luaL_loadstring(L, source) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s: %s\n", name, lua_tostring(L, -1));
        std::exit(1);
    }
}

// Seconds one run of the loop at the top of L takes for n iterations.
inline double time_loop(lua_State* L, int n)
{
    lua_pushvalue(L, -1);
    lua_pushinteger(L, n);
    int status = 0;
    const double elapsed = seconds([&] { status = lua_pcall(L, 1, 0, 0); });
    if (status != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return elapsed;
}

// Loads the loop of real_source into `real` and that of baseline_source into `baseline`, times
// them against each other after a warm-up of a tenth of the iterations (caches and the
// allocator), prints the row and pops both loops again.
inline void compare_loops(const char* name, const char* target, lua_State* real, const char* real_source,
                          lua_State* baseline, const char* baseline_source, int iterations, int rounds)
{
    load_loop(real, name, real_source);
    load_loop(baseline, name, baseline_source);
    time_loop(real, iterations / 10);
    time_loop(baseline, iterations / 10);
    compare(name, target, rounds, iterations, [&] { return time_loop(real, iterations); },
            [&] { return time_loop(baseline, iterations); });
    lua_pop(real, 1);
    lua_pop(baseline, 1);
}

} // namespace bench
