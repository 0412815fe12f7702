// Window events into Lua: the eight setters store the global name of a handler and install a
// trampoline in the layer; at each event the trampoline looks the name up and calls it.
//
// A trampoline runs inside GLFW's event processing, so no Lua error may leave it: the lookup
// and the call both run under one protected call of a small C function, and every path
// leaves the stack of the handler state as it found it.
//
// With MINLUA_HANDLER_ERRORS=1 a message handler under that protected call writes each error
// to standard error, with the handler's name and a traceback, once per distinct text; it
// returns the error value as it was, which for the close handler stands for the answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "glfw/glfw2.h"
#include "luaglfw_args.h"
#include "run_control/run_settings.h"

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
    const char* kind; // "key" for the key handler, and so on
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

// Errors of handlers, as MINLUA_HANDLER_ERRORS asks (read when the module is opened).
bool report_errors = false;
// Registry keys of the message handler and of the set of reports already written.
char report_error_key;
char written_reports_key;
// The delivery whose handler runs innermost: the one an error belongs to.
const Event* delivering = nullptr;
// Distinct reports written so far; past the most, one line says that the rest are not shown.
constexpr int most_reports = 1000;
int reports_written = 0;

// A traceback shows this many levels from the top and from the bottom of a deeper stack.
constexpr int traceback_top_levels = 12, traceback_bottom_levels = 10;

// The deepest level of L's stack: found by doubling, then halving.
int deepest_level(lua_State* L)
{
    lua_Debug ar;
    int found = 0, missing = 1;
    while (lua_getstack(L, missing, &ar)) {
        found = missing;
        if (missing > (1 << 28))
            return found;
        missing *= 2;
    }
    while (missing - found > 1) {
        const int middle = found + (missing - found) / 2;
        if (lua_getstack(L, middle, &ar))
            found = middle;
        else
            missing = middle;
    }
    return found;
}

// Adds "stack traceback:" and a line for each level of L's stack from level on, as
// debug.traceback writes them; the trampoline's own C function is left out.
void add_traceback(lua_State* L, luaL_Buffer* b, int level)
{
    const int first = level, deepest = deepest_level(L);
    const bool cut = deepest - first + 1 > traceback_top_levels + traceback_bottom_levels + 1;
    luaL_addstring(b, "stack traceback:");
    lua_Debug ar;
    for (; level <= deepest && lua_getstack(L, level, &ar); ++level) {
        if (cut && level == first + traceback_top_levels) {
            luaL_addstring(b, "\n\t...");
            level = deepest - traceback_bottom_levels; // the loop goes on at the bottom levels
            continue;
        }
        lua_getinfo(L, "Slnf", &ar);
        const bool own = lua_tocfunction(L, -1) == call_handler;
        lua_pop(L, 1);
        if (own)
            continue;
        lua_pushfstring(L, "\n\t%s:", ar.short_src);
        luaL_addvalue(b);
        if (ar.currentline > 0) {
            lua_pushfstring(L, "%d:", ar.currentline);
            luaL_addvalue(b);
        }
        if (ar.namewhat && *ar.namewhat)
            lua_pushfstring(L, " in function '%s'", ar.name ? ar.name : "?");
        else if (*ar.what == 'm')
            lua_pushliteral(L, " main chunk");
        else if (*ar.what == 'C' || *ar.what == 't')
            lua_pushliteral(L, " ?");
        else
            lua_pushfstring(L, " in function <%s:%d>", ar.short_src, ar.linedefined);
        luaL_addvalue(b);
    }
}

// Pushes the error value at index as text: a string or number as it is, a value whose
// __tostring metamethod gives a string as that (called protected), anything else by its type.
void push_error_text(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        lua_pushvalue(L, index);
        lua_tostring(L, -1); // the copy, not the error value itself
        return;
    }
    if (luaL_getmetafield(L, index, "__tostring")) {
        lua_pushvalue(L, index);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING)
            return;
        lua_pop(L, 1);
    }
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, index));
}

// Runs protected inside the message handler, with the error value as its argument: makes the
// report and writes it unless the same text was written before. Level 1 of the stack is the
// message handler, level 2 where the error was raised.
int write_report(lua_State* L)
{
    const Event* e = delivering;
    if (!e)
        return 0;
    luaL_Buffer b;
    push_error_text(L, 1);
    const int text = lua_gettop(L);
    luaL_buffinit(L, &b);
    lua_pushfstring(L, "minlua: error in the %s handler '", e->kind);
    luaL_addvalue(&b);
    luaL_addlstring(&b, e->name->text ? e->name->text : "", e->name->length);
    luaL_addstring(&b, "': ");
    lua_pushvalue(L, text);
    luaL_addvalue(&b);
    luaL_addchar(&b, '\n');
    add_traceback(L, &b, 2);
    luaL_addchar(&b, '\n');
    luaL_pushresult(&b);
    const int report = lua_gettop(L);

    lua_pushlightuserdata(L, &written_reports_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
        return 0;
    lua_pushvalue(L, report);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1) || reports_written > most_reports)
        return 0;
    lua_pop(L, 1);
    if (reports_written == most_reports) {
        ++reports_written;
        std::fprintf(stderr, "minlua: more than %d different errors in event handlers; the rest are not shown\n",
                     most_reports);
        std::fflush(stderr);
        return 0;
    }
    lua_pushvalue(L, report);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    ++reports_written;
    size_t length = 0;
    const char* bytes = lua_tolstring(L, report, &length);
    std::fwrite(bytes, 1, length, stderr);
    std::fflush(stderr);
    return 0;
}

// The message handler of a delivery: writes the report (protected, so that no fault of its
// own can replace the error) and returns the error value unchanged. Its upvalue is write_report.
int report_error(lua_State* L)
{
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pcall(L, 1, 0, 0);
    lua_settop(L, 1);
    return 1;
}

// Delivers an event; returns the answer for GLFW: the handler's result for the close event,
// 1 when there is no handler to ask.
int deliver(const Name& name, const char* kind, int argc, int a, int b, int results)
{
    lua_State* L = callback_lua_state;
    if (!L || !lua_checkstack(L, 5))
        return 1;
    const int top = lua_gettop(L);
    Event e{&name, kind, argc, {a, b}, results};
    int message_handler = 0;
    if (report_errors) {
        lua_pushlightuserdata(L, &report_error_key);
        lua_rawget(L, LUA_REGISTRYINDEX);
        message_handler = top + 1;
    }
    // call_handler as the module stored it, so no event allocates a closure.
    lua_pushlightuserdata(L, &call_handler_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &e);
    const Event* outer = delivering;
    delivering = &e;
    const int status = lua_pcall(L, 1, 0, message_handler);
    delivering = outer;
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
    deliver(windowsize_name, "window size", 2, width, height, 0);
}

int luaglfw_windowclosefun()
{
    return deliver(windowclose_name, "window close", 0, 0, 0, 1);
}

void luaglfw_windowrefreshfun()
{
    deliver(windowrefresh_name, "window refresh", 0, 0, 0, 0);
}

void luaglfw_mousebuttonfun(int button, int action)
{
    deliver(mousebutton_name, "mouse button", 2, button, action, 0);
}

void luaglfw_mouseposfun(int x, int y)
{
    deliver(mousepos_name, "mouse position", 2, x, y, 0);
}

void luaglfw_mousewheelfun(int position)
{
    deliver(mousewheel_name, "mouse wheel", 1, position, 0, 0);
}

void luaglfw_keyfun(int key, int action)
{
    deliver(key_name, "key", 2, key, action, 0);
}

void luaglfw_charfun(int character, int action)
{
    deliver(char_name, "character", 2, character, action, 0);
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
    report_errors = run_control::current().handler_errors;
    reports_written = 0;
    lua_pushlightuserdata(L, &report_error_key);
    lua_pushcfunction(L, write_report);
    lua_pushcclosure(L, report_error, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &written_reports_key);
    lua_newtable(L);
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
