// minlua-jit: memory array elements read and written by Lua code that LuaJIT's trace compiler
// compiles. The module's __index and __newindex are C functions, and a call into C ends a trace
// (30 to 70 ns an element against about 1 ns through a pointer). Here they are replaced, in the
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
// The price is paid where LuaJIT does not compile: interpreted, an FFI operation costs 30 to
// 50 ns, so an element costs two to three times what the C functions cost, and an array's first
// access makes its entry (docs/performance.md).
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

-- By scalar: the pointer to the element type.
local pointer = {
    [0] = typeof('int8_t *'), typeof('uint8_t *'), typeof('int16_t *'), typeof('uint16_t *'),
    typeof('int32_t *'), typeof('uint32_t *'), typeof('float *'), typeof('double *'),
}
local WORDS = pointer[5]
-- The write class of each scalar in every row of the module's type table.
local write_class = { [0] = 0, 0, 1, 2, 3, 4, 5, 6 }

-- LuaJIT's own NaN, which lua_pushnumber gives the C functions' results too: a NaN read through a
-- pointer keeps its bits, and some of those (a negative NaN with payload) are not numbers to
-- LuaJIT at all. So float and double elements are first read as bits, and any NaN becomes this.
local NAN = 0 / 0

local function trunc(v)
    if v < 0 then return ceil(v) end
    return floor(v)
end

-- Readers and writers by scalar: (entry, index[, value]). The index is a number in 0 ... n - 1,
-- which the pointer truncates toward zero as the C code does. Integer elements need no reader.
local readers = {
    [6] = function(e, i)
        if band(e.b[i], 0x7fffffff) > 0x7f800000 then return NAN end
        return e.p[i]
    end,
    [7] = function(e, i)
        i = floor(i)
        local high = e.b[2 * i + 1]
        if band(high, 0x7ff00000) == 0x7ff00000 and (band(high, 0xfffff) ~= 0 or e.b[2 * i] ~= 0) then
            return NAN
        end
        return e.p[i]
    end,
}
-- numconv's wrapping conversions (common/number_conversions.h): truncation into a signed
-- intermediate of the write class's width, whose low bits are kept; NaN and values beyond it
-- give its most negative value. Every value stored through a pointer lies in the range of the
-- pointer's type, where LuaJIT's conversion is the plain truncation (out of it, LuaJIT's
-- conversions are not the module's).
local writers = {
    [0] = function(e, i, v) -- int8, bits8: int16, low 8 bits
        if v > -129 and v < 128 then e.p[i] = v
        elseif v > -32769 and v < 32768 then
            v = trunc(v) % 256
            e.p[i] = v < 128 and v or v - 256
        else e.p[i] = 0 end
    end,
    function(e, i, v) -- uint8, bits8
        if v > -1 and v < 256 then e.p[i] = v
        elseif v > -32769 and v < 32768 then e.p[i] = trunc(v) % 256
        else e.p[i] = 0 end
    end,
    function(e, i, v) -- int16, signed16
        if v > -32769 and v < 32768 then e.p[i] = v else e.p[i] = -32768 end
    end,
    function(e, i, v) -- uint16, unsigned16: int32, low 16 bits
        if v > -1 and v < 65536 then e.p[i] = v
        elseif v > -2147483649 and v < 2147483648 then e.p[i] = trunc(v) % 65536
        else e.p[i] = 0 end
    end,
    function(e, i, v) -- int32, signed32
        if v > -2147483649 and v < 2147483648 then e.p[i] = v else e.p[i] = -2147483648 end
    end,
    function(e, i, v) -- uint32, unsigned32: int64, low 32 bits
        if v > -1 and v < 4294967296 then e.p[i] = v
        elseif v >= -9223372036854775808 and v < 9223372036854775808 then e.p[i] = trunc(v) % 4294967296
        else e.p[i] = 0 end
    end,
    -- float, single: numconv::to_float spells out, for values beyond the float range, what the
    -- processor's conversion gives for every double under round-to-nearest (C++ leaves those
    -- undefined): the largest float below the midpoint to 2^128, infinity from it on, NaN kept.
    -- LuaJIT converts with that instruction, interpreted and compiled (the elements test holds
    -- these edges), so no check is needed; a check here cost a third of a write.
    function(e, i, v) e.p[i] = v end,
    function(e, i, v) e.p[i] = v end, -- double, whole
}

-- Per array, since it was last indexed: n, its length (2^32 at most: no larger index is valid);
-- p, the pointer to its elements; b, their 32-bit words (float and double); read, the reader
-- (false for integers, read through p alone) and write, the writer.
local entries = setmetatable({}, { __mode = 'k' })

-- The entry of a, made from its record; nil when a is no array (or has a scalar and write class
-- that no writer here matches: the C functions then serve it).
local function adopt(record, a)
    local element, write, length, data = record(a)
    if not element or write_class[element] ~= write then return nil end
    local e = {
        n = length < 4294967296 and length or 4294967296,
        p = length > 0 and cast(pointer[element], data) or false,
        b = length > 0 and element >= 6 and cast(WORDS, data) or false,
        read = readers[element] or false,
        write = writers[element],
    }
    entries[a] = e
    return e
end

-- Drops a's entry before its record changes. The entry is also emptied, for a read or write that
-- had already fetched it when a debug hook ran in between and re-allocated the array.
local function forget(a)
    local e = entries[a]
    if e then
        entries[a] = nil
        e.n, e.p, e.b = 0, false, false
    end
end

-- The readers and writers are called, never tail-called: LuaJIT counts the tail calls it records
-- in a trace against its loop unroll limit (15 by default) and gives up the trace beyond it, so a
-- loop with more than 15 float or double reads and writes was never compiled. The tail calls to
-- the C functions stay: they end the trace anyway, and keep the errors' positions.
return function(mt, record)
    local c_index, c_newindex, c_realloc, c_gc = mt.__index, mt.__newindex, mt.realloc, mt.__gc
    mt.__index = function(a, k)
        if type(k) == 'number' then
            local e = entries[a] or adopt(record, a)
            if e then
                if k < 0 and k > -1 then k = 0 end -- (-1, 0) names element 0
                if k >= 0 and k < e.n then
                    local read = e.read
                    if not read then return e.p[k] end
                    local v = read(e, k) -- not a tail call: see above
                    return v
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
                if k < 0 and k > -1 then k = 0 end
                if k >= 0 and k < e.n then
                    e.write(e, k, v) -- not a tail call: see above
                    return
                end
            end
        end
        return c_newindex(a, k, v)
    end
    mt.realloc = function(a, ...)
        forget(a)
        return c_realloc(a, ...)
    end
    mt.__gc = function(a)
        forget(a)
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

// The registry key of the ffi module (see preload_memarray_for_luajit).
char ffi_module_key;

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
    // The module table holds LuaJIT's only reference to the FFI's finalizer table, which
    // lua_close walks: a game that drops both package.loaded.ffi and the preloader must not
    // let it be collected, so the registry keeps the module too.
    lua_pushlightuserdata(L, &ffi_module_key);
    lua_pushvalue(L, ffi);
    lua_rawset(L, LUA_REGISTRYINDEX);

    if (luaL_loadbuffer(L, element_access_lua, sizeof element_access_lua - 1, "=memarray") != 0)
        lua_error(L);
    lua_pushvalue(L, ffi);
    lua_call(L, 1, 1);
    lua_pushcclosure(L, open_memarray, 1);
    lua_setfield(L, preload, "memarray");
    lua_settop(L, preload - 2);
}
