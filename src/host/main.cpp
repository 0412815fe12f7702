// The host: enters the game's directory, runs "init.lua" and calls the main function that it
// returns with the command-line arguments. The exit status tells where a run stopped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <lua.hpp>

#ifdef MINLUA_C_STACK_GUARD
#include "c_stack_guard.h"
#endif
#include "error_dialog.h"
#include "game_directory.h"
#include "glfw/glfw2_run.h"
#include "heap_settings.h"
#include "mixer/wav_output.h"
#include "preloaders.h"
#include "run_control/run_settings.h"

namespace {

constexpr int exit_script_failed = 1;

// Writes the error value on top of the stack to standard error, closes the state, shows the
// message where the executable has an error dialog and returns status. Error values without a
// string form (busted raises a nil one when a test fails) are named by their type instead.
int fail(lua_State* L, int status)
{
    const char* message = lua_tostring(L, -1);
    std::string text = message ? message : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    std::fprintf(stderr, "%s\n", text.c_str());
    lua_close(L);
    show_error_dialog(text.c_str());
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

#ifdef MINLUA_LUAJIT
// What the host calls when "init.lua" returned nothing: debug.traceback (its upvalue) with the
// game's arguments, whose result is dropped. Lua 5.1's traceback ignores a level that is not a
// number, LuaJIT's raises an error; so that such a run ends alike in both hosts, the level and
// what follows it are dropped first, as Lua 5.1 would ignore them.
int traceback_ignoring_bad_level(lua_State* L)
{
    const int level = lua_type(L, 1) == LUA_TTHREAD ? 3 : 2;
    if (lua_gettop(L) >= level && !lua_isnumber(L, level))
        lua_settop(L, level - 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}
#endif
// The directory the host was started in, or "" when it can't be resolved: removed (getcwd
// fails), or its path no longer leading to it.
std::string working_directory()
{
    char* path = getcwd(nullptr, 0);
    if (!path)
        return {};
    std::string directory(path);
    std::free(path);
    struct stat by_path {}, here {};
    if (stat(directory.c_str(), &by_path) != 0 || stat(".", &here) != 0 || by_path.st_dev != here.st_dev ||
        by_path.st_ino != here.st_ino)
        return {};
    return directory;
}

#ifdef _WIN32
int open_libraries(lua_State* L)
{
    luaL_openlibs(L);
    return 0;
}

// lua51.dll is found beside the executable by its name, which both flavours' DLLs have: one
// copied from the other flavour's folder would run the game on the wrong Lua (minlua-jit's Lua
// code needs LuaJIT's ffi; Lua 5.1's C stack limit is gone on LuaJIT). LuaJIT's libraries
// include the global jit, which Lua 5.1's don't. 0, or the exit status after saying so.
int check_lua_dll(lua_State* L)
{
#ifdef MINLUA_LUAJIT
    const bool expected_luajit = true;
#else
    const bool expected_luajit = false;
#endif
    lua_getfield(L, LUA_GLOBALSINDEX, "jit");
    const bool luajit = lua_istable(L, -1);
    lua_pop(L, 1);
    if (luajit == expected_luajit)
        return 0;
    lua_pushstring(L, luajit ? "lua51.dll beside the executable is LuaJIT's, not the Lua 5.1 that this executable "
                               "was built for: put the lua51.dll that came with it back"
                             : "lua51.dll beside the executable is not LuaJIT's, which this executable was built "
                               "for: put the lua51.dll that came with it back");
    return fail(L, exit_script_failed);
}
#endif

const char* lookup_environment(const char* name)
{
    return std::getenv(name);
}

// Reads the MINLUA_ variables once, before the change of directory (relative paths in them
// are the caller's), and prepares the run. 0, or the exit status of a run that can't start.
int take_run_settings()
{
    run_control::settings settings;
    std::string error;
    if (!run_control::parse(lookup_environment, working_directory(), settings, error) ||
        !run_control::files_are_distinct(settings, error)) {
        std::fprintf(stderr, "minlua: %s\n", error.c_str());
        return run_control::exit_bad_setting;
    }
    switch (glfw2::prepare_run(settings, error)) {
    case glfw2::run_setup::ready: break;
    case glfw2::run_setup::bad_setting:
        std::fprintf(stderr, "minlua: %s\n", error.c_str());
        return run_control::exit_bad_setting;
    case glfw2::run_setup::bad_replay:
        std::fprintf(stderr, "minlua: MINLUA_REPLAY: %s\n", error.c_str());
        return run_control::exit_bad_replay;
    }
    run_control::set_current(settings);
    // Closes the audio file however the run ends (also through os.exit), or says that the game
    // left it unwritten.
    if (!settings.audio_out.empty())
        std::atexit([] { mixer::wav_output::end_of_run(run_control::current().audio_out); });
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    host::keep_heap_for_reuse();
#ifdef MINLUA_C_STACK_GUARD
    guard_c_stack();
#endif
    if (const int status = take_run_settings())
        return status;
    switch_to_game_directory();

    lua_State* L = luaL_newstate();
    if (!L) {
        std::fputs("cannot create the Lua state: not enough memory\n", stderr);
        return exit_script_failed;
    }
#ifdef _WIN32
    // Protected: lua51.dll's package library raises an error when the executable's path is
    // longer than MAX_PATH, which unprotected would end the process in a panic.
    if (lua_cpcall(L, open_libraries, nullptr) != 0) {
        lua_pushfstring(L, "cannot open the Lua libraries: %s (is the game's folder path longer than %d characters?)",
                        lua_tostring(L, -1), MAX_PATH - 1);
        return fail(L, exit_script_failed);
    }
    if (const int status = check_lua_dll(L))
        return status;
#else
    luaL_openlibs(L);
#endif
    init_preloaders(L);
    set_arg_table(L, argc, argv);

    // Slots 1 and 2: debug and debug.traceback, the message handler of the main call.
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    lua_getfield(L, -1, "traceback");
    const int traceback_slot = 2;

    if (luaL_loadfile(L, "init.lua") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        return fail(L, exit_script_failed);

#ifdef MINLUA_C_STACK_GUARD
    set_c_stack_overflow_status(LUA_ERRRUN);
#endif
#ifdef MINLUA_LUAJIT
    if (lua_gettop(L) == traceback_slot) {
        lua_pushvalue(L, traceback_slot);
        lua_pushcclosure(L, traceback_ignoring_bad_level, 1);
    }
#endif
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
