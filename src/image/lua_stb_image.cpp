// Lua binding of the image decoder: checks the arguments, decodes, hands the pixels to Lua as
// a string and frees the decoder's buffer. Decoder failures are results (nil and the
// decoder's text), never errors.
//
// Every function here can raise a Lua error, so none holds an object with a destructor; the
// decoder's buffer is the one resource, and it is only ever held across protected calls.
#include "image/stb_image_module.h"

#include <cstring>

#include <lua.hpp>

#include "image/decoder.h"

namespace {

// Argument 2: nil or absent for the file's own count, else an integer from 0 to 4 (the
// library's integer conversion, which rounds).
int check_requested_components(lua_State* L)
{
    const lua_Integer req = luaL_optinteger(L, 2, 0);
    if (req < 0 || req > 4)
        luaL_argerror(L, 2, "invalid requested component count");
    return static_cast<int>(req);
}

// Protected: pushes the pixel string of the image behind the light userdata at 1 and the
// count of components in each pixel at 2.
int push_pixel_string(lua_State* L)
{
    const auto* d = static_cast<const image::decoded*>(lua_touserdata(L, 1));
    const auto components = static_cast<size_t>(lua_tointeger(L, 2));
    const size_t size = static_cast<size_t>(d->width) * static_cast<size_t>(d->height) * components;
    lua_pushlstring(L, reinterpret_cast<const char*>(d->pixels), size);
    return 1;
}

// Turns a decode into the function's results. The pixel string is made under lua_pcall, so
// that running out of memory there frees the decoder's buffer before the error goes on.
// push_pixel_string must be on the top of the stack, pushed before decoding: no push that
// can fail stands between the decode and the protected call.
int push_results(lua_State* L, image::decoded& d, int req_components)
{
    if (!d.pixels) {
        lua_pushnil(L);
        lua_pushstring(L, image::failure_reason());
        return 2;
    }
    lua_pushlightuserdata(L, &d);
    lua_pushinteger(L, req_components != 0 ? req_components : d.file_components);
    const int status = lua_pcall(L, 2, 1, 0);
    image::free_pixels(d.pixels);
    d.pixels = nullptr;
    if (status != 0)
        lua_error(L);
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
    lua_pushcfunction(L, push_pixel_string);
    image::decoded d = image::load_file(path, req_components);
    return push_results(L, d, req_components);
}

// load_from_string(bytes [, req_comp]): as load, from the whole file's bytes in a string.
int stb_image_load_from_string(lua_State* L)
{
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 1, &length);
    const int req_components = check_requested_components(L);
    lua_pushcfunction(L, push_pixel_string);
    image::decoded d = image::load_memory(reinterpret_cast<const unsigned char*>(bytes), length, req_components);
    return push_results(L, d, req_components);
}

const luaL_Reg stb_image_lib[] = {
    {"load", stb_image_load},
    {"load_from_string", stb_image_load_from_string},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_stb_image(lua_State* L)
{
    lua_newtable(L);
    luaL_register(L, nullptr, stb_image_lib);
    return 1;
}
