/* system.core for busted under Windows: the three clock functions that busted takes from it.
 *   gettime()    seconds since 1970-01-01 UTC, with the system clock's fraction
 *   monotime()   seconds of a monotonic clock (the performance counter)
 *   sleep(s)     waits s seconds
 * Debian's lua-system source is not in the archive, so this module stands in for its core. */
#include <windows.h>

#include <lauxlib.h>
#include <lua.h>

static int system_gettime(lua_State *L)
{
    FILETIME ft;
    ULARGE_INTEGER t;
    GetSystemTimeAsFileTime(&ft);
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    /* 100 ns ticks since 1601-01-01; 11644473600 s from then to 1970-01-01. */
    lua_pushnumber(L, (double)t.QuadPart * 1e-7 - 11644473600.0);
    return 1;
}

static int system_monotime(lua_State *L)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    lua_pushnumber(L, (double)count.QuadPart / (double)frequency.QuadPart);
    return 1;
}

static int system_sleep(lua_State *L)
{
    lua_Number seconds = luaL_checknumber(L, 1);
    if (seconds > 0)
        Sleep(seconds > 4e6 ? (DWORD)4e9 : (DWORD)(seconds * 1000.0));
    return 0;
}

static const luaL_Reg functions[] = {
    {"gettime", system_gettime},
    {"monotime", system_monotime},
    {"sleep", system_sleep},
    {NULL, NULL},
};

__declspec(dllexport) int luaopen_system_core(lua_State *L)
{
    lua_newtable(L);
    luaL_register(L, NULL, functions);
    return 1;
}
