// Lua binding of the image decoder: checks the arguments, decodes, hands the pixels to Lua as
// a string and frees the decoder's buffer. Decoder failures are results (nil and the
// decoder's text), never errors.
//
// Every function here can raise a Lua error, so none holds an object with a destructor. The
// decoder's buffer is the one resource: while Lua may raise an error (making the pixel string
// can run out of memory), it is owned by a guard userdata whose __gc frees it, so the error
// goes on as the library raised it and the buffer goes with the guard.
#include "image/stb_image_module.h"

#include <cstring>

#include <lua.hpp>

#include "common/userdata_check.h"
#include "image/decoder.h"

namespace {

struct pixel_guard {
    unsigned char* pixels;
};

int pixel_guard_gc(lua_State* L)
{
    auto* guard = static_cast<pixel_guard*>(lua_touserdata(L, 1));
    image::free_pixels(guard->pixels);
    guard->pixels = nullptr;
    return 0;
}

// Argument 2: nil or absent for the file's own count, else an integer from 0 to 4 (the
// library's integer conversion).
int check_requested_components(lua_State* L)
{
    const lua_Integer req = luaL_optinteger(L, 2, 0);
    if (req < 0 || req > 4)
        luaL_argerror(L, 2, "invalid requested component count");
    return static_cast<int>(req);
}

// Pushes an empty guard (its metatable is upvalue 1). Done before decoding, so that no push
// that can fail stands between the decode and the guard's taking the buffer.
pixel_guard* push_guard(lua_State* L)
{
    auto* guard = static_cast<pixel_guard*>(lua_newuserdata(L, sizeof(pixel_guard)));
    guard->pixels = nullptr;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return guard;
}

// Turns a decode into the function's results, the guard being on the top of the stack.
int push_results(lua_State* L, pixel_guard* guard, const image::decoded& d, int req_components)
{
    if (!d.pixels) {
        lua_pushnil(L);
        lua_pushstring(L, image::failure_reason());
        return 2;
    }
    guard->pixels = d.pixels;
    const auto components = static_cast<size_t>(req_components != 0 ? req_components : d.file_components);
    const size_t size = static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * components;
    lua_pushlstring(L, reinterpret_cast<const char*>(d.pixels), size);
    image::free_pixels(guard->pixels);
    guard->pixels = nullptr;
    lua_pushinteger(L, d.width);
    lua_pushinteger(L, d.height);
    lua_pushinteger(L, d.file_components);
    return 4;
}

// load(path [, req_comp]): pixels, width, height, file's components; or nil, reason.
int stb_image_load(lua_State* L)
{
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    const int req_components = check_requested_components(L);
    // A zero byte would end the name early and open another file than the one asked for.
    if (std::strlen(path) != length) {
        lua_pushnil(L);
        lua_pushliteral(L, "can't fopen");
        return 2;
    }
    pixel_guard* guard = push_guard(L);
    const image::decoded d = image::load_file(path, req_components);
    return push_results(L, guard, d, req_components);
}

// load_from_string(bytes [, req_comp]): as load, from the whole file's bytes in a string.
int stb_image_load_from_string(lua_State* L)
{
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 1, &length);
    const int req_components = check_requested_components(L);
    pixel_guard* guard = push_guard(L);
    const image::decoded d =
        image::load_memory(reinterpret_cast<const unsigned char*>(bytes), length, req_components);
    return push_results(L, guard, d, req_components);
}

const luaL_Reg stb_image_lib[] = {
    {"load", stb_image_load},
    {"load_from_string", stb_image_load_from_string},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_stb_image(lua_State* L)
{
    lua_newtable(L); // the guards' metatable, upvalue 1 of both functions
    lua_pushcfunction(L, pixel_guard_gc);
    lua_setfield(L, -2, "__gc");
    const int metatable = lua_gettop(L);
    lua_newtable(L);
    binding::register_with_metatable(L, metatable, stb_image_lib);
    return 1;
}
