// A test-only Lua C module for the glfw tests, loaded from the game folder through
// package.cpath. It links no Lua of its own: the host exports the API.
//
//   main_top()                 the stack height of the state that loaded this module
//   request_close(window_id)   sends the window manager's close request (WM_DELETE_WINDOW)
//   new_texture()              a new 2D texture object, bound, with nearest filtering
//   texture_level(level)       width, height and internal format of the bound texture's level
//   texture_bytes(level)       the bound texture's level as RGBA bytes, bottom row first
//   draw_texture(w, h)         draws the bound texture over a w x h viewport at the origin and
//                              returns the back buffer's pixels there as RGBA bytes
//   unpack_alignment()         GL_UNPACK_ALIGNMENT
#include <cstdlib>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <lua.hpp>

namespace {

lua_State* loading_state = nullptr;

int main_top(lua_State* L)
{
    lua_pushinteger(L, lua_gettop(loading_state));
    return 1;
}

int request_close(lua_State* L)
{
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
}

int new_texture(lua_State* L)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    lua_pushinteger(L, static_cast<lua_Integer>(texture));
    return 1;
}

int texture_level(lua_State* L)
{
    const GLint level = static_cast<GLint>(luaL_checkinteger(L, 1));
    GLint width = 0, height = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    lua_pushinteger(L, format);
    return 3;
}

// Pushes size bytes read by fill into a fresh buffer, or raises an error.
template <typename Fill>
int push_pixels(lua_State* L, size_t size, Fill fill)
{
    void* bytes = std::malloc(size ? size : 1);
    if (!bytes)
        return luaL_error(L, "out of memory");
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    fill(bytes);
    lua_pushlstring(L, static_cast<const char*>(bytes), size);
    std::free(bytes);
    return 1;
}

int texture_bytes(lua_State* L)
{
    const GLint level = static_cast<GLint>(luaL_checkinteger(L, 1));
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    return push_pixels(L, static_cast<size_t>(width) * height * 4,
                       [&](void* b) { glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, b); });
}

int draw_texture(lua_State* L)
{
    const GLsizei w = static_cast<GLsizei>(luaL_checkinteger(L, 1));
    const GLsizei h = static_cast<GLsizei>(luaL_checkinteger(L, 2));
    luaL_argcheck(L, w > 0 && w <= 256 && h > 0 && h <= 256, 1, "size out of range");
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
    glReadBuffer(GL_BACK);
    return push_pixels(L, static_cast<size_t>(w) * h * 4,
                       [&](void* b) { glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, b); });
}

int unpack_alignment(lua_State* L)
{
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    lua_pushinteger(L, alignment);
    return 1;
}

const luaL_Reg functions[] = {
    {"main_top", main_top},
    {"request_close", request_close},
    {"new_texture", new_texture},
    {"texture_level", texture_level},
    {"texture_bytes", texture_bytes},
    {"draw_texture", draw_texture},
    {"unpack_alignment", unpack_alignment},
    {nullptr, nullptr},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_glfw_testkit(lua_State* L)
{
    loading_state = L;
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    return 1;
}
