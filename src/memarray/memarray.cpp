// The "memarray" module: typed blocks of native memory that Lua indexes from 0, re-allocates,
// copies with raw pointers and converts to and from byte strings. The element conversions
// live in memarray/element_types.h; this file only moves values between Lua and the records.
//
// Every function here is a closure whose upvalue 1 is the "memarray*" metatable, so checking
// an array is a pointer comparison (binding::check_own_udata). Errors are longjmps: nothing
// with a destructor is alive across a call that can raise.
#include "memarray/memarray_module.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "common/userdata_check.h"
#include "memarray/element_types.h"

namespace {

using memarray::m_types;

constexpr const char* array_type_name = "memarray*";
constexpr int inherited_flag = 32;
constexpr int type_index_mask = 31;

// The whole body of an array's userdata.
struct memarray_t {
    size_t size;   // bytes: length * element size
    size_t length; // elements
    int type;      // type index in bits 0-4, inherited_flag when data is not ours to free
    void* data;    // element 0; null when empty
};

// Network order reverses each element's bytes on little-endian hosts only.
bool little_endian = true;

void set_empty(memarray_t* a)
{
    a->size = 0;
    a->length = 0;
    a->type = inherited_flag;
    a->data = nullptr;
}

const memarray::memtype& type_of(const memarray_t* a)
{
    return m_types[a->type & type_index_mask];
}

memarray_t* memarray_get(lua_State* L, int n)
{
    return static_cast<memarray_t*>(binding::check_own_udata(L, n, array_type_name, sizeof(memarray_t)));
}

void* check_lightuserdata(lua_State* L, int n)
{
    if (lua_type(L, n) != LUA_TLIGHTUSERDATA)
        luaL_typerror(L, n, "lightuserdata");
    return lua_touserdata(L, n);
}

void memarray_delete(memarray_t* a)
{
    if (!(a->type & inherited_flag))
        std::free(a->data);
    set_empty(a);
}

// The element that key names; raises "index out of range" otherwise.
size_t check_index(lua_State* L, const memarray_t* a, double key)
{
    size_t i = 0;
    if (!memarray::element_index(key, a->length, &i))
        luaL_error(L, "index out of range");
    return i;
}

// The address that the pointer argument of a view holds, or null. For a full userdata the
// view must fit its block, the only foreign memory whose extent is known here.
void* view_address(lua_State* L, int idx, size_t size_in_bytes)
{
    switch (lua_type(L, idx)) {
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, idx);
    case LUA_TUSERDATA:
        // An array's own record is no place for elements: writing through such a view
        // would corrupt its length and address.
        if (binding::is_own_udata(L, idx, sizeof(memarray_t)))
            luaL_error(L, "memarray:realloc(): pointer argument is an array; pass its ptr()");
        if (size_in_bytes > lua_objlen(L, idx)) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "memarray:realloc(): view of %zu bytes exceeds the userdata's %zu bytes",
                          size_in_bytes, lua_objlen(L, idx));
            luaL_error(L, "%s", message);
        }
        return lua_touserdata(L, idx);
    default:
        return nullptr;
    }
}

[[noreturn]] void raise_allocation_failure(lua_State* L, memarray_t* a, int type_index, double count)
{
    memarray_delete(a);
    a->type = type_index | inherited_flag;
    long long count_out, bytes_out;
    memarray::describe_extent(count, m_types[type_index].size_in_bytes, &count_out, &bytes_out);
    // Lua 5.1's formatter knows no %zd.
    char message[200];
    std::snprintf(message, sizeof message, "memarray:__call(): memory allocation failure for %lld bytes (%s x %lld)\n",
                  bytes_out, m_types[type_index].name, count_out);
    luaL_error(L, "%s", message);
    std::abort(); // luaL_error does not return
}

// realloc on the array a at stack position 1, with type, count and pointer at 2, 3 and 4.
int realloc_array(lua_State* L, memarray_t* a)
{
    const char* type_name = luaL_optstring(L, 2, "uchar");
    int type_index = memarray::get_memtype(type_name);
    if (type_index < 0)
        luaL_error(L, "memarray:realloc(): unknown type '%s'", type_name);
    double count = luaL_optnumber(L, 3, 0);
    bool inherited = lua_gettop(L) >= 4;

    size_t length, size_in_bytes;
    if (!memarray::block_extent(count, m_types[type_index].size_in_bytes, &length, &size_in_bytes))
        raise_allocation_failure(L, a, type_index, count);

    if (inherited) {
        void* address = view_address(L, 4, size_in_bytes);
        if (!address && length != 0)
            luaL_error(L, "memarray:realloc(): pointer argument holds no address");
        memarray_delete(a);
        a->size = size_in_bytes;
        a->length = length;
        a->type = type_index | inherited_flag;
        a->data = address;
    } else {
        memarray_delete(a);
        // An empty array has no block at all, so that data is null whenever it is empty.
        void* block = size_in_bytes ? std::malloc(size_in_bytes) : nullptr;
        if (size_in_bytes && !block)
            raise_allocation_failure(L, a, type_index, count);
        a->size = size_in_bytes;
        a->length = length;
        a->type = type_index;
        a->data = block;
    }
    lua_settop(L, 1);
    return 1;
}

// memarray(type, count, pointer): M is argument 1, replaced by the new array.
int L__call(lua_State* L)
{
    if (lua_gettop(L) == 0)
        lua_pushnil(L); // lua_replace below needs a slot 1 distinct from the new array
    auto* a = static_cast<memarray_t*>(lua_newuserdata(L, sizeof(memarray_t)));
    set_empty(a);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    lua_replace(L, 1);
    return realloc_array(L, a);
}

int Lsizeof(lua_State* L)
{
    const char* type_name = luaL_checkstring(L, 1);
    int type_index = memarray::get_memtype(type_name);
    if (type_index < 0)
        luaL_error(L, "memarray:sizeof(): unknown type '%s'", type_name);
    lua_pushnumber(L, static_cast<lua_Number>(m_types[type_index].size_in_bytes));
    return 1;
}

int Lmemcpy(lua_State* L)
{
    void* dst = check_lightuserdata(L, 1);
    const void* src = check_lightuserdata(L, 2);
    double n = luaL_checknumber(L, 3);
    // Anything else would wrap into a size no memory has.
    luaL_argcheck(L, n > -1.0 && n < 0x1p62, 3, "byte count out of range");
    size_t bytes = static_cast<size_t>(n);
    if (bytes)
        std::memcpy(dst, src, bytes);
    return 0;
}

int L__index(lua_State* L)
{
    const memarray_t* a = memarray_get(L, 1);
    if (lua_type(L, 2) != LUA_TNUMBER) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        return 1;
    }
    size_t i = check_index(L, a, lua_tonumber(L, 2));
    const memarray::memtype& t = type_of(a);
    lua_pushnumber(L, memarray::read_element(static_cast<const char*>(a->data) + i * t.size_in_bytes, t.element));
    return 1;
}

int L__newindex(lua_State* L)
{
    memarray_t* a = memarray_get(L, 1);
    if (lua_type(L, 2) != LUA_TNUMBER)
        luaL_error(L, "memarray*:__newindex key must be number");
    double value = lua_tonumber(L, 3); // non-numbers store 0
    size_t i = check_index(L, a, lua_tonumber(L, 2));
    const memarray::memtype& t = type_of(a);
    memarray::write_element(static_cast<char*>(a->data) + i * t.size_in_bytes, t.write, value);
    return 0;
}

int L__tostring(lua_State* L)
{
    const memarray_t* a = memarray_get(L, 1);
#ifdef _WIN32
    // Windows' C library writes a pointer's digits without the 0x that the text promises.
    const char* format = (a->type & inherited_flag) ? "memarray(%s,%zd,0x%p,inherited)@0x%p" : "memarray(%s,%zd,0x%p)@0x%p";
#else
    const char* format = (a->type & inherited_flag) ? "memarray(%s,%zd,%p,inherited)@%p" : "memarray(%s,%zd,%p)@%p";
#endif
    char text[160];
    std::snprintf(text, sizeof text, format, type_of(a).name, static_cast<ptrdiff_t>(a->length), a->data,
                  static_cast<const void*>(a));
    lua_pushstring(L, text);
    return 1;
}

int L__gc(lua_State* L)
{
    memarray_delete(memarray_get(L, 1));
    return 0;
}

int Lsize(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(memarray_get(L, 1)->size));
    return 1;
}

int Llength(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(memarray_get(L, 1)->length));
    return 1;
}

int Lptr(lua_State* L)
{
    const memarray_t* a = memarray_get(L, 1);
    size_t i = check_index(L, a, luaL_optnumber(L, 2, 0));
    lua_pushlightuserdata(L, static_cast<char*>(a->data) + i * type_of(a).size_in_bytes);
    return 1;
}

int Lto_str(lua_State* L)
{
    const memarray_t* a = memarray_get(L, 1);
    if (a->size == 0)
        lua_pushliteral(L, "");
    else
        lua_pushlstring(L, static_cast<const char*>(a->data), a->size);
    return 1;
}

// Argument 2 of from_str and from_netstr: a string of exactly the array's byte size.
const char* check_whole_block_string(lua_State* L, const memarray_t* a, const char* size_mismatch)
{
    size_t len;
    const char* s = luaL_checklstring(L, 2, &len);
    if (len != a->size)
        luaL_error(L, "%s", size_mismatch);
    return s;
}

int Lfrom_str(lua_State* L)
{
    memarray_t* a = memarray_get(L, 1);
    const char* s = check_whole_block_string(L, a, "memarray:to_str size mismatch");
    if (a->size)
        std::memcpy(a->data, s, a->size);
    return 0;
}

int Lto_netstr(lua_State* L)
{
    const memarray_t* a = memarray_get(L, 1);
    if (a->length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    size_t item_size = a->size / a->length;
    if (!little_endian || item_size == 1)
        return Lto_str(L);
    if (!memarray::is_supported_item_size(item_size))
        luaL_error(L, "memarray:to_netstr(): unsupported item_size");
    // Reversed a buffer's worth of whole items at a time: no copy of the block beside the result.
    const size_t chunk = LUAL_BUFFERSIZE / item_size * item_size;
    const char* data = static_cast<const char*>(a->data);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t at = 0; at < a->size; at += chunk) {
        size_t n = a->size - at < chunk ? a->size - at : chunk;
        memarray::reverse_items(luaL_prepbuffer(&b), data + at, n, item_size);
        luaL_addsize(&b, n);
    }
    luaL_pushresult(&b);
    return 1;
}

int Lfrom_netstr(lua_State* L)
{
    memarray_t* a = memarray_get(L, 1);
    const char* s = check_whole_block_string(L, a, "memarray:to_netstr size mismatch");
    if (a->length == 0)
        return 0;
    size_t item_size = a->size / a->length;
    if (!little_endian || item_size == 1) {
        std::memcpy(a->data, s, a->size);
        return 0;
    }
    if (!memarray::is_supported_item_size(item_size))
        luaL_error(L, "memarray:from_netstr(): unsupported item_size");
    memarray::reverse_items(a->data, s, a->size, item_size);
    return 0;
}

int Lrealloc(lua_State* L)
{
    return realloc_array(L, memarray_get(L, 1));
}

// The record behind an array, for push_array_access: scalar, write class, length, element 0.
int Lrecord(lua_State* L)
{
    if (!binding::is_own_udata(L, 1, sizeof(memarray_t)))
        return 0;
    const auto* a = static_cast<const memarray_t*>(lua_touserdata(L, 1));
    const memarray::memtype& t = type_of(a);
    lua_pushinteger(L, static_cast<lua_Integer>(t.element));
    lua_pushinteger(L, static_cast<lua_Integer>(t.write));
    lua_pushnumber(L, static_cast<lua_Number>(a->length));
    lua_pushlightuserdata(L, a->data);
    return 4;
}

const luaL_Reg reg_memarray[] = {
    {"__call", L__call},
    {"sizeof", Lsizeof},
    {"memcpy", Lmemcpy},
    {nullptr, nullptr},
};

const luaL_Reg reg_memarray_ptr[] = {
    {"__index", L__index},
    {"__newindex", L__newindex},
    {"__tostring", L__tostring},
    {"__gc", L__gc},
    {"size", Lsize},
    {"length", Llength},
    {"ptr", Lptr},
    {"to_str", Lto_str},
    {"from_str", Lfrom_str},
    {"to_netstr", Lto_netstr},
    {"from_netstr", Lfrom_netstr},
    {"realloc", Lrealloc},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_memarray(lua_State* L)
{
    little_endian = std::endian::native == std::endian::little;

    luaL_newmetatable(L, array_type_name);
    const int metatable = lua_gettop(L);
    binding::register_with_metatable(L, metatable, reg_memarray_ptr);

    lua_newtable(L);
    lua_pushliteral(L, "0.5");
    lua_setfield(L, -2, "VERSION");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, "memarray");

    binding::register_with_metatable(L, metatable, reg_memarray);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);
    return 1;
}

void memarray::push_array_access(lua_State* L)
{
    luaL_getmetatable(L, array_type_name);
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, Lrecord, 1);
}
