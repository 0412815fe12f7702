// Window events into Lua: the eight setters store the global name of a handler and install a
// trampoline in the layer; at each event the trampoline looks the name up and calls it.
//
// A trampoline runs inside GLFW's event processing, so no Lua error may leave it: the lookup
// and the call both run under one protected call of a small C function, and every path
// leaves the stack of the handler state as it found it.
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "glfw/glfw2.h"
#include "luaglfw_args.h"

namespace luaglfw {

namespace {

// The state handlers run on; null until the module is opened.
lua_State* callback_lua_state = nullptr;

// Registry keys of a handler thread the module made itself (see set_callback_state) and of
// the protected part of every delivery.
char handler_thread_key;
char call_handler_key;

// The module's own copy of a handler's global name. A name may hold any bytes, zeros too.
struct Name {
    char* text = nullptr;
    size_t length = 0;
};

Name windowsize_name, windowclose_name, windowrefresh_name, mousebutton_name, mousepos_name, mousewheel_name,
    key_name, char_name;

// Stores argument 1 in slot when it is a name (a string, or a number as its text) and says
// whether it was. If no memory is left for the copy the slot keeps its old name.
bool take_name(lua_State* L, Name& slot)
{
    const int type = lua_type(L, 1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length + 1);
        std::free(slot.text);
        slot.text = copy;
        slot.length = length;
    }
    return true;
}

// One event on its way to Lua.
struct Event {
    const Name* name;
    int argc;
    int args[2];
    int results;         // 1 for the close handler, which answers
    bool found = false;  // the name led to a function
    double answer = 0;   // the close handler's result as a number
};

// Runs protected, with the event as its light userdata argument: looks the handler up by ordinary indexing of the globals (metamethods take
// part) and calls it.
int call_handler(lua_State* L)
{
    Event* e = static_cast<Event*>(lua_touserdata(L, 1));
    lua_pushlstring(L, e->name->text ? e->name->text : "", e->name->length);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (!lua_isfunction(L, -1))
        return 0;
    e->found = true;
    for (int i = 0; i < e->argc; ++i)
        lua_pushnumber(L, e->args[i]);
    lua_call(L, e->argc, e->results);
    if (e->results)
        e->answer = lua_tonumber(L, -1);
    return 0;
}

// Delivers an event; returns the answer for GLFW: the handler's result for the close event,
// 1 when there is no handler to ask.
int deliver(const Name& name, int argc, int a, int b, int results)
{
    lua_State* L = callback_lua_state;
    if (!L || !lua_checkstack(L, 4))
        return 1;
    const int top = lua_gettop(L);
    Event e{&name, argc, {a, b}, results};
    // call_handler as the module stored it, so no event allocates a closure.
    lua_pushlightuserdata(L, &call_handler_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &e);
    const int status = lua_pcall(L, 1, 0, 0);
    int answer = 1;
    if (status != 0) {
        // A failed call, in the lookup or in the handler: its error value stands for the answer.
        answer = to_int(lua_tonumber(L, -1));
    } else if (e.found) {
        answer = to_int(e.answer);
    }
    lua_settop(L, top);
    return answer;
}

void luaglfw_windowsizefun(int width, int height)
{
    deliver(windowsize_name, 2, width, height, 0);
}

int luaglfw_windowclosefun()
{
    return deliver(windowclose_name, 0, 0, 0, 1);
}

void luaglfw_windowrefreshfun()
{
    deliver(windowrefresh_name, 0, 0, 0, 0);
}

void luaglfw_mousebuttonfun(int button, int action)
{
    deliver(mousebutton_name, 2, button, action, 0);
}

void luaglfw_mouseposfun(int x, int y)
{
    deliver(mousepos_name, 2, x, y, 0);
}

void luaglfw_mousewheelfun(int position)
{
    deliver(mousewheel_name, 1, position, 0, 0);
}

void luaglfw_keyfun(int key, int action)
{
    deliver(key_name, 2, key, action, 0);
}

void luaglfw_charfun(int character, int action)
{
    deliver(char_name, 2, character, action, 0);
}

} // namespace

// The slot is written before the layer is called: it may run the handler at once.
int glfw_SetWindowSizeCallback(lua_State* L)
{
    glfw2::SetWindowSizeCallback(take_name(L, windowsize_name) ? luaglfw_windowsizefun : nullptr);
    return 0;
}

int glfw_SetWindowCloseCallback(lua_State* L)
{
    glfw2::SetWindowCloseCallback(take_name(L, windowclose_name) ? luaglfw_windowclosefun : nullptr);
    return 0;
}

int glfw_SetWindowRefreshCallback(lua_State* L)
{
    glfw2::SetWindowRefreshCallback(take_name(L, windowrefresh_name) ? luaglfw_windowrefreshfun : nullptr);
    return 0;
}

int glfw_SetMouseButtonCallback(lua_State* L)
{
    glfw2::SetMouseButtonCallback(take_name(L, mousebutton_name) ? luaglfw_mousebuttonfun : nullptr);
    return 0;
}

int glfw_SetMousePosCallback(lua_State* L)
{
    glfw2::SetMousePosCallback(take_name(L, mousepos_name) ? luaglfw_mouseposfun : nullptr);
    return 0;
}

int glfw_SetMouseWheelCallback(lua_State* L)
{
    glfw2::SetMouseWheelCallback(take_name(L, mousewheel_name) ? luaglfw_mousewheelfun : nullptr);
    return 0;
}

int glfw_SetKeyCallback(lua_State* L)
{
    glfw2::SetKeyCallback(take_name(L, key_name) ? luaglfw_keyfun : nullptr);
    return 0;
}

int glfw_SetCharCallback(lua_State* L)
{
    glfw2::SetCharCallback(take_name(L, char_name) ? luaglfw_charfun : nullptr);
    return 0;
}

void set_callback_state(lua_State* L)
{
    lua_pushlightuserdata(L, &call_handler_key);
    lua_pushcfunction(L, call_handler);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (lua_pushthread(L)) {
        lua_pop(L, 1);
        callback_lua_state = L; // the main thread lives as long as the state
        return;
    }
    lua_pop(L, 1);
    // Opened from a coroutine. Running handlers on the coroutine itself would be unsafe: it
    // may be collected, dead, or suspended (and a handler could resume it in the middle of
    // the call). Handlers get a thread of their own beside it, sharing its globals, kept
    // alive by the registry and never handed to a script.
    lua_pushlightuserdata(L, &handler_thread_key);
    lua_State* thread = lua_newthread(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    callback_lua_state = thread;
}

} // namespace luaglfw
