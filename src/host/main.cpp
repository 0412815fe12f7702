// The host: enters the game's directory, runs "init.lua" and calls the main function that it
// returns with the command-line arguments. The exit status tells where a run stopped.
#include <cstdio>

#include <lua.hpp>

#include "game_directory.h"
#include "heap_settings.h"
#include "preloaders.h"

namespace {

constexpr int exit_script_failed = 1;

// Writes the error value on top of the stack to standard error, closes the state and
// returns status. Error values without a string form (busted raises a nil one when a test
// fails) are named by their type instead.
int fail(lua_State* L, int status)
{
    const char* message = lua_tostring(L, -1);
    if (message)
        std::fprintf(stderr, "%s\n", message);
    else
        std::fprintf(stderr, "(error object is a %s value)\n", luaL_typename(L, -1));
    lua_close(L);
    return status;
}

void set_arg_table(lua_State* L, int argc, char** argv)
{
    lua_newtable(L);
    for (int i = 0; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, "arg");
}

} // namespace

int main(int argc, char** argv)
{
    host::keep_heap_for_reuse();
    switch_to_game_directory();

    lua_State* L = luaL_newstate();
    if (!L) {
        std::fputs("cannot create the Lua state: not enough memory\n", stderr);
        return exit_script_failed;
    }
    luaL_openlibs(L);
    init_preloaders(L);
    set_arg_table(L, argc, argv);

    // Slots 1 and 2: debug and debug.traceback, the message handler of the main call.
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    lua_getfield(L, -1, "traceback");
    const int traceback_slot = 2;

    if (luaL_loadfile(L, "init.lua") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        return fail(L, exit_script_failed);

    const int game_args = argc > 1 ? argc - 1 : 0;
    if (!lua_checkstack(L, game_args)) {
        std::fprintf(stderr, "too many command-line arguments (%d) for the Lua stack\n", game_args);
        lua_close(L);
        return exit_script_failed;
    }
    for (int i = 1; i <= game_args; ++i)
        lua_pushstring(L, argv[i]);

    // The value just below the arguments is the last one "init.lua" returned, or the
    // traceback function itself when it returned nothing.
    int status = lua_pcall(L, game_args, 0, traceback_slot);
    if (status != 0)
        return fail(L, status);

    lua_close(L);
    return 0;
}
