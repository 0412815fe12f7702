// The "glfw" Lua module: each function reads its arguments, calls the GLFW 2.6 layer and
// hands the answer back as numbers. No function holds an object with a destructor: all of
// them can raise Lua errors.
#include "glfw/luaglfw_module.h"

#include <cstring>

#include <lua.hpp>

#include "glfw/glfw2.h"
#include "glfw/luaglfw_args.h"
#include "glfw/luaglfw_constants.h"

namespace luaglfw {

namespace {

int push_numbers(lua_State* L, int a, int b)
{
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return 2;
}

int push_numbers(lua_State* L, int a, int b, int c)
{
    push_numbers(L, a, b);
    lua_pushnumber(L, c);
    return 3;
}

// --- library and version ---

int glfw_Init(lua_State* L)
{
    lua_pushnumber(L, glfw2::Init());
    return 1;
}

int glfw_Terminate(lua_State*)
{
    glfw2::Terminate();
    return 0;
}

int glfw_GetVersion(lua_State* L)
{
    int major = 0, minor = 0, rev = 0;
    glfw2::GetVersion(&major, &minor, &rev);
    return push_numbers(L, major, minor, rev);
}

// --- window and context ---

int glfw_OpenWindow(lua_State* L)
{
    badArgs(L, 9, "OpenWindow");
    int v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = to_int(L, i + 1);
    lua_pushnumber(L, glfw2::OpenWindow(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]));
    return 1;
}

int glfw_OpenWindowHint(lua_State* L)
{
    badArgs(L, 2, "OpenWindowHint");
    glfw2::OpenWindowHint(to_int(L, 1), to_int(L, 2));
    return 0;
}

int glfw_CloseWindow(lua_State*)
{
    glfw2::CloseWindow();
    return 0;
}

int glfw_SetWindowTitle(lua_State* L)
{
    badArgs(L, 1, "SetWindowTitle");
    glfw2::SetWindowTitle(to_text(L, 1, "SetWindowTitle"));
    return 0;
}

int glfw_SetWindowSize(lua_State* L)
{
    badArgs(L, 2, "SetWindowSize");
    glfw2::SetWindowSize(to_int(L, 1), to_int(L, 2));
    return 0;
}

int glfw_GetWindowSize(lua_State* L)
{
    int width = 0, height = 0;
    glfw2::GetWindowSize(&width, &height);
    return push_numbers(L, width, height);
}

int glfw_SetWindowPos(lua_State* L)
{
    badArgs(L, 2, "SetWindowPos");
    glfw2::SetWindowPos(to_int(L, 1), to_int(L, 2));
    return 0;
}

int glfw_IconifyWindow(lua_State*)
{
    glfw2::IconifyWindow();
    return 0;
}

int glfw_RestoreWindow(lua_State*)
{
    glfw2::RestoreWindow();
    return 0;
}

int glfw_GetWindowParam(lua_State* L)
{
    badArgs(L, 1, "GetWindowParam");
    lua_pushnumber(L, glfw2::GetWindowParam(to_int(L, 1)));
    return 1;
}

int glfw_SwapBuffers(lua_State*)
{
    glfw2::SwapBuffers();
    return 0;
}

int glfw_SwapInterval(lua_State* L)
{
    badArgs(L, 1, "SwapInterval");
    glfw2::SwapInterval(to_int(L, 1));
    return 0;
}

int glfw_GetVideoModes(lua_State* L)
{
    return unsupportedFunction(L, "GetVideoModes");
}

int glfw_GetDesktopMode(lua_State* L)
{
    glfw2::VidMode mode{}; // zeros before Init
    glfw2::GetDesktopMode(&mode);
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, mode.Width);
    lua_setfield(L, -2, "Width");
    lua_pushnumber(L, mode.Height);
    lua_setfield(L, -2, "Height");
    return 1;
}

// --- events and input ---

int glfw_PollEvents(lua_State*)
{
    glfw2::PollEvents();
    return 0;
}

int glfw_WaitEvents(lua_State*)
{
    glfw2::WaitEvents();
    return 0;
}

int glfw_GetKey(lua_State* L)
{
    badArgs(L, 1, "GetKey");
    int key = 0;
    switch (lua_type(L, 1)) {
    case LUA_TNUMBER: key = to_int(L, 1); break;
    case LUA_TSTRING: key = static_cast<signed char>(lua_tostring(L, 1)[0]); break; // "" gives its 0
    default: break;
    }
    lua_pushnumber(L, glfw2::GetKey(key));
    return 1;
}

int glfw_GetMouseButton(lua_State* L)
{
    badArgs(L, 1, "GetMouseButton");
    lua_pushnumber(L, glfw2::GetMouseButton(to_int(L, 1)));
    return 1;
}

int glfw_GetMousePos(lua_State* L)
{
    int x = 0, y = 0; // zeros without a window
    glfw2::GetMousePos(&x, &y);
    return push_numbers(L, x, y);
}

int glfw_SetMousePos(lua_State* L)
{
    badArgs(L, 2, "SetMousePos");
    glfw2::SetMousePos(to_int(L, 1), to_int(L, 2));
    return 0;
}

int glfw_GetMouseWheel(lua_State* L)
{
    lua_pushnumber(L, glfw2::GetMouseWheel());
    return 1;
}

int glfw_SetMouseWheel(lua_State* L)
{
    badArgs(L, 1, "SetMouseWheel");
    glfw2::SetMouseWheel(to_int(L, 1));
    return 0;
}

int glfw_GetJoystickParam(lua_State* L)
{
    badArgs(L, 2, "GetJoystickParam");
    lua_pushnumber(L, glfw2::GetJoystickParam(to_int(L, 1), to_int(L, 2)));
    return 1;
}

// The joystick arrays: GLFW never gets a count beyond the module's own buffers.
constexpr int joystick_array_size = 256;
float joystick_axes[joystick_array_size];
unsigned char joystick_buttons[joystick_array_size];

// Reads (joy, count) and empties the stack; count is 0 when there is nothing to ask for.
void read_joystick_args(lua_State* L, const char* name, int* joy, int* count)
{
    badArgs(L, 2, name);
    *joy = to_int(L, 1);
    *count = to_int(L, 2);
    lua_settop(L, 0);
    if (*count > joystick_array_size)
        *count = joystick_array_size;
}

int glfw_GetJoystickPos(lua_State* L)
{
    int joy, count;
    read_joystick_args(L, "GetJoystickPos", &joy, &count);
    if (count <= 0)
        return 0;
    const int filled = glfw2::GetJoystickPos(joy, joystick_axes, count);
    lua_createtable(L, filled, 0);
    for (int i = 0; i < filled; ++i) {
        lua_pushnumber(L, joystick_axes[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int glfw_GetJoystickButtons(lua_State* L)
{
    int joy, count;
    read_joystick_args(L, "GetJoystickButtons", &joy, &count);
    if (count <= 0)
        return 0;
    const int filled = glfw2::GetJoystickButtons(joy, joystick_buttons, count);
    lua_createtable(L, filled, 0);
    for (int i = 0; i < filled; ++i) {
        lua_pushnumber(L, joystick_buttons[i] ? glfw2::press : glfw2::release);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// --- time and system ---

int glfw_GetTime(lua_State* L)
{
    lua_pushnumber(L, glfw2::GetTime());
    return 1;
}

int glfw_SetTime(lua_State* L)
{
    badArgs(L, 1, "SetTime");
    glfw2::SetTime(lua_tonumber(L, 1));
    return 0;
}

int glfw_Sleep(lua_State* L)
{
    badArgs(L, 1, "Sleep");
    glfw2::Sleep(lua_tonumber(L, 1));
    return 0;
}

int glfw_GetNumberOfProcessors(lua_State* L)
{
    lua_pushnumber(L, glfw2::GetNumberOfProcessors());
    return 1;
}

// --- OpenGL context ---

int glfw_GetGLVersion(lua_State* L)
{
    int major = 0, minor = 0, rev = 0; // zeros without a window
    glfw2::GetGLVersion(&major, &minor, &rev);
    return push_numbers(L, major, minor, rev);
}

int glfw_ExtensionSupported(lua_State* L)
{
    badArgs(L, 1, "ExtensionSupported");
    const char* name = to_text(L, 1, "ExtensionSupported");
    // A zero byte would cut the name short and match a shorter, supported name.
    const bool whole = std::strlen(name) == lua_objlen(L, 1);
    lua_pushnumber(L, whole ? glfw2::ExtensionSupported(name) : glfw2::False);
    return 1;
}

int glfw_Enable(lua_State* L)
{
    badArgs(L, 1, "Enable");
    glfw2::Enable(to_int(L, 1));
    return 0;
}

int glfw_Disable(lua_State* L)
{
    badArgs(L, 1, "Disable");
    glfw2::Disable(to_int(L, 1));
    return 0;
}

// --- images and textures ---

int glfw_LoadTexture2D(lua_State* L)
{
    badArgs(L, 2, "LoadTexture2D");
    const char* name = to_text(L, 1, "LoadTexture2D");
    // A zero byte would end the name early and open another file than the one asked for.
    if (std::strlen(name) != lua_objlen(L, 1)) {
        lua_pushnumber(L, glfw2::False);
        return 1;
    }
    lua_pushnumber(L, glfw2::LoadTexture2D(name, to_int(L, 2)));
    return 1;
}

// --- present only as names ---

#define UNSUPPORTED(name) \
    int glfw_##name(lua_State* L) { return unsupportedFunction(L, #name); }
UNSUPPORTED(CreateThread)
UNSUPPORTED(DestroyThread)
UNSUPPORTED(WaitThread)
UNSUPPORTED(GetThreadID)
UNSUPPORTED(CreateMutex)
UNSUPPORTED(DestroyMutex)
UNSUPPORTED(LockMutex)
UNSUPPORTED(UnlockMutex)
UNSUPPORTED(CreateCond)
UNSUPPORTED(DestroyCond)
UNSUPPORTED(WaitCond)
UNSUPPORTED(SignalCond)
UNSUPPORTED(BroadcastCond)
UNSUPPORTED(ReadImage)
UNSUPPORTED(FreeImage)
#undef UNSUPPORTED

#define ROW(name) {#name, glfw_##name}
const luaL_Reg glfwlib[] = {
    ROW(Init), ROW(Terminate), ROW(GetVersion), ROW(OpenWindow), ROW(OpenWindowHint), ROW(CloseWindow),
    ROW(SetWindowTitle), ROW(SetWindowSize), ROW(GetWindowSize), ROW(SetWindowPos), ROW(IconifyWindow),
    ROW(RestoreWindow), ROW(GetWindowParam), ROW(SwapBuffers), ROW(SwapInterval), ROW(GetVideoModes),
    ROW(GetDesktopMode), ROW(PollEvents), ROW(WaitEvents), ROW(GetKey), ROW(GetMouseButton), ROW(GetMousePos),
    ROW(SetMousePos), ROW(GetMouseWheel), ROW(SetMouseWheel), ROW(GetJoystickParam), ROW(GetJoystickPos),
    ROW(GetJoystickButtons), ROW(GetTime), ROW(SetTime), ROW(Sleep), ROW(GetGLVersion), ROW(ExtensionSupported),
    ROW(CreateThread), ROW(DestroyThread), ROW(WaitThread), ROW(GetThreadID), ROW(CreateMutex), ROW(DestroyMutex),
    ROW(LockMutex), ROW(UnlockMutex), ROW(CreateCond), ROW(DestroyCond), ROW(WaitCond), ROW(SignalCond),
    ROW(BroadcastCond), ROW(GetNumberOfProcessors), ROW(Enable), ROW(Disable), ROW(ReadImage), ROW(FreeImage),
    ROW(LoadTexture2D), ROW(SetWindowSizeCallback), ROW(SetWindowCloseCallback), ROW(SetWindowRefreshCallback),
    ROW(SetMouseButtonCallback), ROW(SetMousePosCallback), ROW(SetMouseWheelCallback), ROW(SetKeyCallback),
    ROW(SetCharCallback), {nullptr, nullptr},
};
#undef ROW

} // namespace

} // namespace luaglfw

extern "C" int luaopen_glfw(lua_State* L)
{
    // The library's registration makes the table the global glfw and package.loaded.glfw,
    // reusing a table found in either place, and leaves it on the stack.
    luaL_openlib(L, "glfw", luaglfw::glfwlib, 0);
    // The constants go into that table rather than into whatever the global glfw holds now:
    // a script may have moved the global, and a raw set needs a table.
    for (const luaglfw::Constant* c = luaglfw::glfw_constants; c->name; ++c) {
        lua_pushstring(L, c->name);
        lua_pushnumber(L, c->value);
        lua_rawset(L, -3);
    }
    lua_settop(L, 0);
    luaglfw::set_callback_state(L);
    return 0;
}
