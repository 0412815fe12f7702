// Speed of the hot Lua-to-C paths, as ratios against a baseline measured in the same run.
//
// Every case is one Lua loop, run twice with the same source: in a state holding the real
// modules, and in a state where the same names are bound to baseline C functions that make
// exactly the argument checks a binding must make (the type's metatable, held as upvalue 1,
// compared with the object's as the real bindings do; luaL_checknumber) and return a value
// of the same kind, nothing else. The loop, the dispatch
// (metamethod or call) and the result are the same on both sides, so the ratio is the cost of
// the real work over the cost of the checks alone. Rounds alternate between the two states,
// and the median ratio is reported: these machines are shared and noisy.
#include <cstdlib>

#include <lua.hpp>

#include "collision/collision_module.h"
#include "common/userdata_check.h"
#include "lua_loop.h"
#include "memarray/memarray_module.h"

namespace {

// --- baseline bindings ---------------------------------------------------------------------

constexpr size_t baseline_array_size = 32;

// Each of these is a closure holding its type's metatable as upvalue 1, as the real ones are.
int baseline_array_index(lua_State* L)
{
    binding::check_own_udata(L, 1, "memarray*", baseline_array_size);
    luaL_checknumber(L, 2);
    lua_pushnumber(L, 0);
    return 1;
}

int baseline_array_newindex(lua_State* L)
{
    binding::check_own_udata(L, 1, "memarray*", baseline_array_size);
    luaL_checknumber(L, 2);
    volatile lua_Number value = lua_tonumber(L, 3); // the real one reads the value too
    (void)value;
    return 0;
}

// memarray(type, count): an object of the baseline array type.
int baseline_array_new(lua_State* L)
{
    lua_newuserdata(L, baseline_array_size);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

int baseline_collide(lua_State* L)
{
    size_t block_size = 0;
    for (int i = 1; i <= 4; ++i)
        luaL_checknumber(L, i);
    binding::check_own_udata_sized(L, 5, "collision.polygon", &block_size);
    for (int i = 6; i <= 9; ++i)
        luaL_checknumber(L, i);
    binding::check_own_udata_sized(L, 10, "collision.polygon", &block_size);
    lua_pushboolean(L, 0);
    return 1;
}

// make_polygon(coords): a block of the size the real one allocates for 8 vertices
// (a 16-byte header and 16 bytes a vertex), with the type's metatable.
int baseline_make_polygon(lua_State* L)
{
    size_t vertices = lua_objlen(L, 1) / 2;
    lua_newuserdata(L, 16 + 16 * vertices);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

lua_State* new_real_state()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_memarray); // sets the global memarray itself
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_collision_native);
    lua_call(L, 0, 1);
    lua_setglobal(L, "collision");
    lua_register(L, "empty_call", bench::empty_call);
    return L;
}

lua_State* new_baseline_state()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, "memarray*");
    const luaL_Reg array_methods[] = {{"__index", baseline_array_index}, {"__newindex", baseline_array_newindex}, {nullptr, nullptr}};
    binding::register_with_metatable(L, lua_gettop(L), array_methods);
    lua_pushcclosure(L, baseline_array_new, 1);
    lua_setglobal(L, "memarray");

    luaL_newmetatable(L, "collision.polygon");
    lua_newtable(L);
    const luaL_Reg collision[] = {{"make_polygon", baseline_make_polygon}, {"collide", baseline_collide}, {nullptr, nullptr}};
    binding::register_with_metatable(L, lua_gettop(L) - 1, collision);
    lua_setglobal(L, "collision");
    lua_pop(L, 1);
    lua_register(L, "empty_call", bench::empty_call);
    return L;
}

// --- cases ---------------------------------------------------------------------------------

struct Case {
    const char* name;
    const char* target; // the ratio we hold ourselves to, or "" for none
    const char* source; // a chunk returning function(n) that runs the operation n times
};

#define OCTAGON "{1,0, 0.7071,0.7071, 0,1, -0.7071,0.7071, -1,0, -0.7071,-0.7071, 0,-1, 0.7071,-0.7071}"

const Case cases[] = {
    {"empty Lua-to-C call (reference)", "",
     "local f = empty_call return function(n) for i = 1, n do f() end end"},
    {"memarray element read a[i]", "<= 1.0",
     "local a = memarray('float', 16) a[7] = 2.5 return function(n) for i = 1, n do local v = a[7] end end"},
    {"memarray element write a[i] = v", "<= 1.0",
     "local a = memarray('float', 16) return function(n) for i = 1, n do a[7] = 2.5 end end"},
    {"collide 8-gons far apart", "<= 1.3",
     "local c = collision local p = c.make_polygon(" OCTAGON ") local collide = c.collide "
     "return function(n) for i = 1, n do collide(0, 0, 1, 0, p, 10, 0, 1, 0, p) end end"},
    {"collide overlapping 8-gons", "<= 2.5",
     "local c = collision local p = c.make_polygon(" OCTAGON ") local collide = c.collide "
     "return function(n) for i = 1, n do collide(0, 0, 1, 0, p, 0.5, 0.25, 0.8, 0.6, p) end end"},
    {"make_polygon of 8 vertices", "",
     "local t = " OCTAGON " local make = collision.make_polygon "
     "return function(n) for i = 1, n do make(t) end end"},
};

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;

    bench::print_header();
    for (const Case& c : cases) {
        lua_State* real = new_real_state();
        lua_State* baseline = new_baseline_state();
        bench::compare_loops(c.name, c.target, real, c.source, baseline, c.source, iterations, rounds);
        lua_close(real);
        lua_close(baseline);
    }
    return 0;
}
