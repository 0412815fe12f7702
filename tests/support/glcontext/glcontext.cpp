// A Lua C module for the graphics tests: a GLFW 3 window with a legacy OpenGL context made
// current, and native GLU tessellator callbacks that log what they receive.
//
// Loaded through package.cpath; it links against the Lua API that the host exports.
#include <cstdio>
#include <string>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <lua.hpp>

namespace {

GLFWwindow* window = nullptr;
std::string tess_log; // "begin 4;vertex 1,2;end;" ...

// open(width, height): a visible window with its context current. Raises on failure.
int open(lua_State* L)
{
    int width = static_cast<int>(luaL_optnumber(L, 1, 64));
    int height = static_cast<int>(luaL_optnumber(L, 2, 64));
    if (!window) {
        if (!glfwInit())
            return luaL_error(L, "glfwInit failed");
        window = glfwCreateWindow(width, height, "gl test", nullptr, nullptr); // default hints: legacy context
        if (!window)
            return luaL_error(L, "glfwCreateWindow failed");
    }
    glfwMakeContextCurrent(window);
    return 0;
}

// Destroys the window. GLFW stays initialised: terminating it unloads the DRI driver, whose
// last allocations LeakSanitizer would then report from an unknown module.
int close(lua_State*)
{
    if (window) {
        glfwDestroyWindow(window);
        window = nullptr;
    }
    return 0;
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

// callbacks(): a table of the callbacks' addresses as light userdata.
int callbacks(lua_State* L)
{
    lua_newtable(L);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&tess_begin));
    lua_setfield(L, -2, "begin");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&tess_vertex));
    lua_setfield(L, -2, "vertex");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&tess_end));
    lua_setfield(L, -2, "end_");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&tess_error));
    lua_setfield(L, -2, "error");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&tess_edge_flag));
    lua_setfield(L, -2, "edge_flag");
    return 1;
}

// take_log(): what the callbacks logged since the last call.
int take_log(lua_State* L)
{
    lua_pushlstring(L, tess_log.data(), tess_log.size());
    tess_log.clear();
    return 1;
}

const luaL_Reg functions[] = {
    {"open", open},
    {"close", close},
    {"callbacks", callbacks},
    {"take_log", take_log},
    {nullptr, nullptr},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_glcontext(lua_State* L)
{
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    return 1;
}
