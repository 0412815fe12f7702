// Speed of the glfw module's hot paths, as ratios against baselines measured in the same run.
//
// GetKey and GetTime run in one Lua loop twice: in a state holding the real module (with a
// window open), and in a state where the same names are bound to baseline C functions: GetKey's
// makes exactly the same argument handling and returns the key it converted; GetTime's reads the
// same monotonic clock and returns seconds, the floor of any timer. The key event case
// hands one key event to GLFW 3's callback on the window, as GLFW's event processing would, so
// it takes the layer's whole path and the trampoline into an empty Lua handler; its baseline is
// a lua_pcall of the same empty handler, looked up by name. Rounds alternate and the median
// ratio is reported. Needs a display (run it under tests/support/with-test-env.sh --display).
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <GLFW/glfw3.h>
#include <lua.hpp>

#include "glfw/luaglfw_module.h"
#include "lua_loop.h"

namespace {

// --- baseline bindings ---------------------------------------------------------------------

int baseline_GetKey(lua_State* L)
{
    if (lua_gettop(L) != 1) {
        lua_settop(L, 0);
        lua_pushstring(L, "Bad arguments passed to function: GetKey");
        return lua_error(L);
    }
    int key = 0;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const double d = lua_tonumber(L, 1);
        key = d == d && d < 2147483647.0 && d > -2147483648.0 ? static_cast<int>(d) : 0;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        key = static_cast<signed char>(lua_tostring(L, 1)[0]);
    }
    lua_pushnumber(L, key); // the converted key itself, so that no conversion can be dropped
    return 1;
}

int baseline_GetTime(lua_State* L)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    lua_pushnumber(L, static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
    return 1;
}

void fail(lua_State* L, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", what, lua_tostring(L, -1));
    std::exit(1);
}

void run(lua_State* L, const char* source)
{
    if (luaL_dostring(L, source) != 0)
        fail(L, source);
}

lua_State* new_real_state()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_glfw);
    lua_call(L, 0, 0);
    run(L, "assert(glfw.Init() == 1 and glfw.OpenWindow(64, 64, 0, 0, 0, 0, 0, 0, glfw.WINDOW) == 1, 'no window')"
           " function on_key() end glfw.SetKeyCallback('on_key')");
    return L;
}

lua_State* new_baseline_state()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const luaL_Reg functions[] = {{"GetKey", baseline_GetKey}, {"GetTime", baseline_GetTime}, {nullptr, nullptr}};
    luaL_register(L, "glfw", functions);
    lua_pop(L, 1);
    run(L, "function on_key() end");
    return L;
}

// --- timing --------------------------------------------------------------------------------

// n key events (presses and releases in turn) through GLFW 3's callback of the window.
double time_key_events(GLFWwindow* window, GLFWkeyfun deliver, int n)
{
    return bench::seconds([&] {
        for (int i = 0; i < n; ++i)
            deliver(window, GLFW_KEY_A, 38, i % 2 ? GLFW_RELEASE : GLFW_PRESS, 0);
    });
}

// n protected calls of the handler, looked up by name as the trampoline does.
double time_pcalls(lua_State* L, int n)
{
    return bench::seconds([&] {
        for (int i = 0; i < n; ++i) {
            lua_getfield(L, LUA_GLOBALSINDEX, "on_key");
            lua_pushnumber(L, 65);
            lua_pushnumber(L, i % 2 ? 0 : 1);
            if (lua_pcall(L, 2, 0, 0) != 0)
                lua_pop(L, 1);
        }
    });
}

struct LoopCase {
    const char* name;
    const char* target;
    const char* source; // a chunk returning function(n) that runs the operation n times
};

const LoopCase loop_cases[] = {
    {"glfw.GetKey(65)", "<= 1.3", "local f = glfw.GetKey return function(n) for i = 1, n do f(65) end end"},
    {"glfw.GetKey('A')", "<= 1.3", "local f = glfw.GetKey return function(n) for i = 1, n do f('A') end end"},
    {"glfw.GetTime()", "<= 1.3", "local f = glfw.GetTime return function(n) for i = 1, n do f() end end"},
};

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;

    lua_State* real = new_real_state();
    lua_State* baseline = new_baseline_state();

    bench::print_header();
    for (const LoopCase& c : loop_cases) {
        bench::compare_loops(c.name, c.target, real, c.source, baseline, c.source, iterations, rounds);
    }

    // GLFW 3 hands back the callback it had when another is set.
    GLFWwindow* window = glfwGetCurrentContext();
    GLFWkeyfun deliver = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, deliver);
    if (!window || !deliver) {
        std::fprintf(stderr, "no window callback\n");
        return 1;
    }
    const int events = iterations / 4;
    time_key_events(window, deliver, events / 10);
    time_pcalls(baseline, events / 10);
    bench::compare("key event to a Lua handler", "", rounds, events,
                   [&] { return time_key_events(window, deliver, events); },
                   [&] { return time_pcalls(baseline, events); });

    run(real, "glfw.Terminate()");
    lua_close(real);
    lua_close(baseline);
    return 0;
}
