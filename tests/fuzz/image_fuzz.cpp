// libFuzzer target: stb_image.load_from_string through the real binding, in a Lua state.
//
// Every input is decoded as the file's own components (twice: both must give the same pixels)
// and as a requested count that the input's length picks, so both the decoder's output and its
// conversions run. A call must end as the module promises: four results whose pixel string has
// width × height × n bytes, or nil and a non-empty reason. The Lua state refuses blocks over 256 KiB, so bigger images take
// the path where making the pixel string runs out of memory: that must be a clean Lua error
// and free the decoder's buffer (the leak checker sees it otherwise).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "image/jpeg_tables.h"
#include "image/stb_image_module.h"

// Only to read a header's claimed size before decoding; a private copy, like the module's,
// and kept from the JPEG tables that the module refuses, as the module keeps its own.
#include "image/stb_image_copy.h"

namespace {

constexpr size_t max_lua_block = 1 << 18;
// The decoder zero-fills images whose data runs short, so a few header bytes can ask for
// gigabytes and seconds of work: a fuzzer's time is better spent elsewhere.
constexpr long long max_pixels = 1 << 18;

void* limited_alloc(void*, void* block, size_t, size_t new_size)
{
    if (new_size == 0) {
        std::free(block);
        return nullptr;
    }
    if (new_size > max_lua_block)
        return nullptr;
    return std::realloc(block, new_size);
}

lua_State* new_state()
{
    lua_State* L = lua_newstate(limited_alloc, nullptr);
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_stb_image);
    lua_call(L, 0, 1);
    lua_getfield(L, -1, "load_from_string");
    lua_setfield(L, LUA_REGISTRYINDEX, "load_from_string");
    lua_pop(L, 1);
    return L;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The pixel string, or "" when the call failed.
std::string decode(lua_State* L, const uint8_t* data, size_t size, int req_components)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "load_from_string");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_pushinteger(L, req_components);
    const int status = lua_pcall(L, 2, LUA_MULTRET, 0);
    if (status == LUA_ERRMEM) {
        lua_settop(L, 0);
        return "";
    }
    check(status == 0);
    if (lua_isnil(L, 1)) {
        check(lua_gettop(L) == 2);
        size_t reason_length = 0;
        check(lua_tolstring(L, 2, &reason_length) && reason_length > 0);
    } else {
        check(lua_gettop(L) == 4 && lua_type(L, 1) == LUA_TSTRING);
        const lua_Integer w = lua_tointeger(L, 2), h = lua_tointeger(L, 3), n = lua_tointeger(L, 4);
        check(w > 0 && h > 0 && n >= 1 && n <= 4);
        check(lua_objlen(L, 1) == static_cast<size_t>(w * h * (req_components ? req_components : n)));
    }
    std::string pixels;
    if (lua_type(L, 1) == LUA_TSTRING)
        pixels.assign(lua_tostring(L, 1), lua_objlen(L, 1));
    lua_settop(L, 0);
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = new_state();
    int w = 0, h = 0, n = 0;
    if (size <= 0x7fffffff && !image::jpeg_table_defect(data, size) &&
        stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n) &&
        static_cast<long long>(w) * h > max_pixels)
        return 0;
    // Pixels the data does not give are zero, never earlier memory: the same bytes decode to
    // the same pixels every time.
    check(decode(L, data, size, 0) == decode(L, data, size, 0));
    decode(L, data, size, static_cast<int>(size % 4) + 1);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
