// lua_setlevel for the LuaJIT host, which lacks it. In Lua 5.1 it copies the count of nested C
// calls from one thread to another, for coroutine libraries that switch threads on one C stack,
// so that the limit of nested calls holds across the switch. LuaJIT keeps no such count per
// thread: it limits nesting by the depth of the one C stack that all its coroutines share, so
// there is nothing to carry over.
#include <lua.hpp>

extern "C" __attribute__((visibility("default"))) void lua_setlevel(lua_State*, lua_State*)
{
}
