#pragma once
// Argument handling shared by the glfw module's functions. Every function here may raise a
// Lua error.
#include <lua.hpp>

#include "glfw/glfw2_tables.h"

namespace luaglfw {

// Raises the bare "Bad arguments passed to function: <name>" error, with the stack emptied,
// unless exactly `expected` arguments were given.
void badArgs(lua_State* L, int expected, const char* name);

// Raises the bare "Unsupported function: <name>" error, with the stack emptied.
int unsupportedFunction(lua_State* L, const char* name);

// An integer argument: the Lua number (numeric strings convert, anything else is 0)
// truncated toward zero; NaN gives 0 and values beyond the int range the nearest int.
inline int to_int(double value)
{
    return glfw2::tables::saturate_to_int(value);
}
inline int to_int(lua_State* L, int idx)
{
    return to_int(lua_tonumber(L, idx));
}

// A text argument: a string, or a number as text. Anything else raises the bad-arguments
// error for `name`.
const char* to_text(lua_State* L, int idx, const char* name);

// The event callback setters (the trampolines' side of the module).
int glfw_SetWindowSizeCallback(lua_State* L);
int glfw_SetWindowCloseCallback(lua_State* L);
int glfw_SetWindowRefreshCallback(lua_State* L);
int glfw_SetMouseButtonCallback(lua_State* L);
int glfw_SetMousePosCallback(lua_State* L);
int glfw_SetMouseWheelCallback(lua_State* L);
int glfw_SetKeyCallback(lua_State* L);
int glfw_SetCharCallback(lua_State* L);

// Records the state that opened the module as the one the handlers run on.
void set_callback_state(lua_State* L);

} // namespace luaglfw
