// minlua-jit: memory array elements read and written by Lua code that LuaJIT's trace compiler
// compiles. The module's __index and __newindex are C functions, and a call into C ends a trace
// (about 70 ns an element against about 1 ns through a pointer). Here they are replaced, in the
// arrays' metatable, by Lua functions that make the same checks and conversions through FFI
// pointers; whatever they do not handle themselves (other keys and values, indices out of range,
// values that are not arrays) they pass on to the C functions as a tail call, so that every
// error is raised by the same code with the same message and position as before.
//
// Per array they keep an entry: its pointers and length as they were when it was first indexed.
// The entry is dropped before the array's record can change: by realloc and by __gc, which are
// replaced by wrappers that drop it and then tail-call the C functions, the only code that changes
// a record. Entries live in a table with weak keys, keyed by the array itself, so an entry is
// found only through the live array and goes when the array does. Inside a trace the entry is
// read again at every access unless LuaJIT proves nothing could have changed it (a realloc is a
// call into C, which ends the trace).
//
// The Lua code's numbering of scalars and write classes is that of memarray/element_types.h.
#include "memarray_jit.h"

#include <bit>

#include <lua.hpp>

#include "memarray/element_types.h"
#include "memarray/memarray_module.h"

namespace {

using memarray::scalar;
using memarray::write_class;
static_assert(static_cast<int>(scalar::int8) == 0 && static_cast<int>(scalar::uint8) == 1 &&
              static_cast<int>(scalar::int16) == 2 && static_cast<int>(scalar::uint16) == 3 &&
              static_cast<int>(scalar::int32) == 4 && static_cast<int>(scalar::uint32) == 5 &&
              static_cast<int>(scalar::float32) == 6 && static_cast<int>(scalar::float64) == 7,
              "the Lua code below numbers the scalars so");
static_assert(static_cast<int>(write_class::bits8) == 0 && static_cast<int>(write_class::signed16) == 1 &&
              static_cast<int>(write_class::unsigned16) == 2 && static_cast<int>(write_class::signed32) == 3 &&
              static_cast<int>(write_class::unsigned32) == 4 && static_cast<int>(write_class::single) == 5 &&
              static_cast<int>(write_class::whole) == 6,
              "the Lua code below numbers the write classes so");
// Little-endian: the high word of a double is the second of its two 32-bit words.
static_assert(std::endian::native == std::endian::little, "the Lua code below reads doubles' words so");

// Run once at start-up, before the game's code, with the ffi module: every library function it
// uses is taken then, so a game that replaces globals later changes nothing here. Returns
// install(metatable, record), called each time the module is opened.
constexpr char element_access_lua[] = R"lua(
local ffi = ...
local cast, typeof = ffi.cast, ffi.typeof
local band = bit.band
local floor, ceil = math.floor, math.ceil
local type, rawget, setmetatable = type, rawget, setmetatable

-- By scalar: the pointer to the element type; for integers, its signed and unsigned twins.
local pointer = {
    [0] = typeof('int8_t *'), typeof('uint8_t *'), typeof('int16_t *'), typeof('uint16_t *'),
    typeof('int32_t *'), typeof('uint32_t *'), typeof('float *'), typeof('double *'),
}
local signed = { [0] = 0, 0, 2, 2, 4, 4 }
local unsigned = { [0] = 1, 1, 3, 3, 5, 5 }
local WORDS = pointer[5]

-- LuaJIT's own NaN, which lua_pushnumber gives the C functions' results too: a NaN read through a
-- pointer keeps its bits, and some of those (a negative NaN with payload) are not numbers to
-- LuaJIT at all. So float and double elements are first read as bits, and any NaN becomes this.
local NAN = 0 / 0

local function trunc(v)
    if v < 0 then return ceil(v) end
    return floor(v)
end

-- Readers by scalar, writers by write class: (entry, index, value). The index is a number in
-- 0 ... n - 1, which the pointers truncate toward zero as the C code does; every value a writer
-- stores through a pointer lies in the range of the pointer's type, so that LuaJIT's conversion is
-- the plain truncation (its conversions of values out of range are not the module's).
local function read_integer(e, i) return e.p[i] end
local readers = {
    [0] = read_integer, read_integer, read_integer, read_integer, read_integer, read_integer,
    function(e, i)
        if band(e.b[i], 0x7fffffff) > 0x7f800000 then return NAN end
        return e.p[i]
    end,
    function(e, i)
        i = floor(i)
        local high = e.b[2 * i + 1]
        if band(high, 0x7ff00000) == 0x7ff00000 and (band(high, 0xfffff) ~= 0 or e.b[2 * i] ~= 0) then
            return NAN
        end
        return e.p[i]
    end,
}
-- numconv's wrapping conversions (common/number_conversions.h): a signed intermediate of the
-- named width, whose low bits are kept; NaN and values beyond it give its most negative value.
local writers = {
    [0] = function(e, i, v) -- bits8: int16, low 8 bits
        if v > -129 and v < 128 then e.s[i] = v
        elseif v >= 128 and v < 256 then e.u[i] = v
        elseif v > -32769 and v < 32768 then e.u[i] = trunc(v) % 256
        else e.u[i] = 0 end
    end,
    function(e, i, v) -- signed16
        if v > -32769 and v < 32768 then e.s[i] = v else e.s[i] = -32768 end
    end,
    function(e, i, v) -- unsigned16: int32, low 16 bits
        if v > -32769 and v < 32768 then e.s[i] = v
        elseif v >= 32768 and v < 65536 then e.u[i] = v
        elseif v > -2147483649 and v < 2147483648 then e.u[i] = trunc(v) % 65536
        else e.u[i] = 0 end
    end,
    function(e, i, v) -- signed32
        if v > -2147483649 and v < 2147483648 then e.s[i] = v else e.s[i] = -2147483648 end
    end,
    function(e, i, v) -- unsigned32: int64, low 32 bits
        if v > -2147483649 and v < 2147483648 then e.s[i] = v
        elseif v >= 2147483648 and v < 4294967296 then e.u[i] = v
        elseif v >= -9223372036854775808 and v < 9223372036854775808 then e.u[i] = trunc(v) % 4294967296
        else e.u[i] = 0 end
    end,
    -- single: numconv::to_float spells out, for values beyond the float range, what the
    -- processor's conversion gives for every double under round-to-nearest (C++ leaves those
    -- undefined): the largest float below the midpoint to 2^128, infinity from it on, NaN kept.
    -- LuaJIT converts with that instruction, interpreted and compiled (the elements test holds
    -- these edges), so no check is needed; a check here cost a third of a write.
    function(e, i, v) e.p[i] = v end,
    function(e, i, v) e.p[i] = v end, -- whole
}

-- Per array, since it was last indexed: n, its length (2^32 at most: no larger index is valid);
-- p, the pointer to its elements; s and u, their signed and unsigned twins (integers); b, their
-- 32-bit words (float and double); read and write, its reader and writer.
local entries = setmetatable({}, { __mode = 'k' })

-- The entry of a, made from its record; nil when a is no array.
local function adopt(record, a)
    local element, write, length, data = record(a)
    if not element then return nil end
    local e = { n = length < 4294967296 and length or 4294967296, read = readers[element], write = writers[write] }
    if length > 0 then
        e.p = cast(pointer[element], data)
        if element <= 5 then
            e.s = signed[element] == element and e.p or cast(pointer[signed[element]], data)
            e.u = unsigned[element] == element and e.p or cast(pointer[unsigned[element]], data)
        else
            e.b = cast(WORDS, data)
        end
    end
    entries[a] = e
    return e
end

return function(mt, record)
    local c_index, c_newindex, c_realloc, c_gc = mt.__index, mt.__newindex, mt.realloc, mt.__gc
    mt.__index = function(a, k)
        if type(k) == 'number' then
            local e = entries[a] or adopt(record, a)
            if e then
                if k >= 0 then
                    if k < e.n then return e.read(e, k) end
                elseif k > -1 and e.n > 0 then -- (-1, 0) names element 0
                    return e.read(e, 0)
                end
            end
        elseif entries[a] then
            return rawget(mt, k)
        end
        return c_index(a, k)
    end
    mt.__newindex = function(a, k, v)
        if type(k) == 'number' and type(v) == 'number' then
            local e = entries[a] or adopt(record, a)
            if e then
                if k >= 0 then
                    if k < e.n then return e.write(e, k, v) end
                elseif k > -1 and e.n > 0 then
                    return e.write(e, 0, v)
                end
            end
        end
        return c_newindex(a, k, v)
    end
    mt.realloc = function(a, ...)
        if entries[a] then entries[a] = nil end
        return c_realloc(a, ...)
    end
    mt.__gc = function(a)
        if entries[a] then entries[a] = nil end
        return c_gc(a)
    end
end
)lua";

int return_upvalue(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// The "memarray" preloader: the module, then the Lua element access (upvalue 1, install).
int open_memarray(lua_State* L)
{
    luaopen_memarray(L);
    const int module = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    memarray::push_array_access(L);
    lua_call(L, 2, 0);
    lua_settop(L, module);
    return 1;
}

} // namespace

void preload_memarray_for_luajit(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    lua_getfield(L, -1, "preload");
    const int preload = lua_gettop(L);

    // The ffi module, opened now. LuaJIT opens a fresh FFI state each time its opener runs, which
    // would turn every pointer made before into one of another type; so the preloader now gives
    // this module again to a game that clears package.loaded.ffi and requires it anew.
    lua_getfield(L, preload, "ffi");
    lua_pushliteral(L, "ffi");
    lua_call(L, 1, 1);
    const int ffi = lua_gettop(L);
    lua_pushvalue(L, ffi);
    lua_pushcclosure(L, return_upvalue, 1);
    lua_setfield(L, preload, "ffi");

    if (luaL_loadbuffer(L, element_access_lua, sizeof element_access_lua - 1, "=memarray") != 0)
        lua_error(L);
    lua_pushvalue(L, ffi);
    lua_call(L, 1, 1);
    lua_pushcclosure(L, open_memarray, 1);
    lua_setfield(L, preload, "memarray");
    lua_settop(L, preload - 2);
}
