// The test-only Lua C module "testkit": what the graphics and window tests need and Lua
// cannot do itself. Windows and GL state come from the real glfw and gl modules.
//
//   main_top()                 the stack height of the state that loaded this module
//   request_close(window_id)   sends the window manager's close request (WM_DELETE_WINDOW)
//   tess_callbacks()           native GLU tessellator callbacks, as light userdata in a table
//                              (begin, vertex, end_, error, edge_flag), that log what they get
//   take_tess_log()            what those callbacks logged since the last call, e.g.
//                              "begin 4;vertex 1,2;end;"
//
// Loaded from the game folder through package.cpath. It links no Lua of its own: the host
// exports the API (on Windows, lua51.dll beside the host does).
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif
#include <GL/gl.h>
#include <lua.hpp>

namespace {

lua_State* loading_state = nullptr;
std::string tess_log;

int main_top(lua_State* L)
{
    lua_pushinteger(L, lua_gettop(loading_state));
    return 1;
}

int request_close(lua_State* L)
{
#ifdef _WIN32
    // Its only caller drives the window through xdotool, which Windows lacks.
    return luaL_error(L, "no window manager close request on Windows");
#else
    const Window window = static_cast<Window>(luaL_checknumber(L, 1));
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return luaL_error(L, "no display");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
#endif
}

void tess_begin(GLenum type)
{
    tess_log += "begin " + std::to_string(type) + ";";
}

// The vertex data is the address of a vertex's three doubles.
void tess_vertex(void* data)
{
    const double* v = static_cast<const double*>(data);
    char text[64];
    std::snprintf(text, sizeof text, "vertex %g,%g;", v[0], v[1]);
    tess_log += text;
}

void tess_end()
{
    tess_log += "end;";
}

// Setting it makes the tessellator emit independent triangles only.
void tess_edge_flag(GLboolean)
{
}

void tess_error(GLenum code)
{
    tess_log += "error " + std::to_string(code) + ";";
}

void set_address(lua_State* L, const char* name, void* address)
{
    lua_pushlightuserdata(L, address);
    lua_setfield(L, -2, name);
}

int tess_callbacks(lua_State* L)
{
    lua_newtable(L);
    set_address(L, "begin", reinterpret_cast<void*>(&tess_begin));
    set_address(L, "vertex", reinterpret_cast<void*>(&tess_vertex));
    set_address(L, "end_", reinterpret_cast<void*>(&tess_end));
    set_address(L, "error", reinterpret_cast<void*>(&tess_error));
    set_address(L, "edge_flag", reinterpret_cast<void*>(&tess_edge_flag));
    return 1;
}

int take_tess_log(lua_State* L)
{
    lua_pushlstring(L, tess_log.data(), tess_log.size());
    tess_log.clear();
    return 1;
}

// set_level(co): lua_setlevel from this thread to the coroutine co, as coroutine libraries call
// it before switching; returns nothing. Both hosts export it.
int set_level(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTHREAD);
    lua_setlevel(L, lua_tothread(L, 1));
    return 0;
}

const luaL_Reg functions[] = {
    {"main_top", main_top},
    {"set_level", set_level},
    {"request_close", request_close},
    {"tess_callbacks", tess_callbacks},
    {"take_tess_log", take_tess_log},
    {nullptr, nullptr},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_testkit(lua_State* L)
{
    loading_state = L;
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    return 1;
}
