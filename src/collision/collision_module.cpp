// Lua binding of the collision core: moves numbers and polygon blocks between the Lua stack
// and collision.h, nothing more.
//
// Both functions are closures with the "collision.polygon" metatable as upvalue 1, so a
// polygon is recognised by a pointer comparison rather than a registry lookup by name.
// Every function here can raise a Lua error, so none holds an object with a destructor.
#include "collision/collision_module.h"

#include <lua.hpp>

#include "collision/collision.h"
#include "common/userdata_check.h"

namespace {

constexpr const char* polygon_type_name = "collision.polygon";

// The polygon at idx. Beyond the metatable, the block must be exactly the size its vertex
// count needs: debug.setmetatable can dress any userdata as a polygon, and a foreign block
// must never be read past its end.
const collision::polygon* check_polygon(lua_State* L, int idx)
{
    size_t block_size = 0;
    const void* block = binding::check_own_udata_sized(L, idx, polygon_type_name, &block_size);
    const collision::polygon* p = collision::polygon_from_block(block, block_size);
    if (!p)
        luaL_typerror(L, idx, polygon_type_name);
    return p;
}

// Reads arguments first .. first + 4 as one body. One statement per argument: errors must
// come in argument order, and C++ leaves the order of evaluation of call arguments open.
collision::body check_body(lua_State* L, int first)
{
    collision::body b;
    b.position.x = luaL_checknumber(L, first);
    b.position.y = luaL_checknumber(L, first + 1);
    b.rotation.x = luaL_checknumber(L, first + 2);
    b.rotation.y = luaL_checknumber(L, first + 3);
    b.shape = check_polygon(L, first + 4);
    return b;
}

// make_polygon(coords): coords is a flat list x1, y1, x2, y2, ... read raw; entries that are
// not numbers count as 0 and an odd last entry is ignored. nil gives a polygon of no
// vertices.
int collision_native__make_polygon(lua_State* L)
{
    const int type = lua_type(L, 1);
    // Anything else with a length (a string, a userdata) must not be read as a table.
    if (type != LUA_TTABLE && type != LUA_TNIL && type != LUA_TNONE)
        luaL_typerror(L, 1, "table");
    const size_t vertex_count = type == LUA_TTABLE ? lua_objlen(L, 1) / 2 : 0;
    if (vertex_count > collision::max_vertex_count)
        luaL_argerror(L, 1, "too many vertices");

    void* block = lua_newuserdata(L, collision::polygon_block_size(vertex_count));
    collision::polygon* p = collision::polygon_init(block, static_cast<int32_t>(vertex_count));
    // A table's length is an int, so the indices 2i + 1 and 2i + 2 fit one too.
    for (int32_t i = 0; i < p->vertex_count; ++i) {
        lua_rawgeti(L, 1, 2 * i + 1);
        lua_rawgeti(L, 1, 2 * i + 2);
        const double x = lua_tonumber(L, -2);
        const double y = lua_tonumber(L, -1);
        lua_pop(L, 2);
        collision::polygon_set_vertex(*p, i, collision::make_vector(x, y));
    }

    // Only a finished polygon is ever dressed as one.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

// collide(ax, ay, ac, as, pa, bx, by, bc, bs, pb): false when apart; true, mx, my when the
// polygons overlap, (mx, my) being the shortest push of the first body out of the second.
int collision_native__collide(lua_State* L)
{
    const collision::body a = check_body(L, 1);
    const collision::body b = check_body(L, 6);
    const collision::collision_result result = collision::collide(a, b);
    if (!result.overlap) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    lua_pushnumber(L, result.mtv.x);
    lua_pushnumber(L, result.mtv.y);
    return 3;
}

const luaL_Reg collision_native_lib[] = {
    {"make_polygon", collision_native__make_polygon},
    {"collide", collision_native__collide},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_collision_native(lua_State* L)
{
    // Fetched when it exists already (a second state opening, or a reload). Left empty:
    // polygons have no methods, fields or metamethods.
    luaL_newmetatable(L, polygon_type_name);
    const int metatable = lua_gettop(L);
    lua_newtable(L);
    binding::register_with_metatable(L, metatable, collision_native_lib);
    return 1;
}
