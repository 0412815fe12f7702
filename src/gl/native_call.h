#pragma once
// Lua wrappers derived from the native prototypes of OpenGL and GLU.
//
// binding<&glFoo>::call is the lua_CFunction for glFoo. Each parameter's conversion follows
// from its C type (number_conversions.h, binding::checkpointer); kinds<...> overrides it by
// position where the C type cannot tell (GLboolean and GLubyte are both unsigned char; GLU
// declares some read-only pointers without const). Arguments are read from the last to the
// first, so that an argument error names the highest bad position, and all of them before the
// native call. Results are pushed by their C type.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "number_conversions.h"
#include "common/pointer_check.h"

namespace glbind {

enum class As {
    type,     // by the parameter's C type
    boolean,  // the Lua truth value (GLboolean)
    input,    // checkpointer: a light userdata, string or number
    written,  // an address the native side writes through: a light userdata only
    object,   // a native object handle: a light userdata only
    code,     // a native function address: a light userdata only
};

template <As... K> struct kinds {};

template <class T> inline constexpr bool is_function_pointer = std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;

// The conversion a parameter of C type T gets when no override names it.
template <class T> constexpr As kind_of_type()
{
    if constexpr (is_function_pointer<T>)
        return As::code;
    else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_pointer_t<T>;
        if constexpr (std::is_const_v<Pointee>)
            return As::input;
        else if constexpr (std::is_class_v<Pointee>)
            return As::object;
        else
            return As::written;
    } else
        return As::type;
}

template <class T, As K> constexpr As resolved_kind()
{
    return K == As::type ? kind_of_type<T>() : K;
}

template <size_t I, As... K> constexpr As kind_at()
{
    constexpr As listed[] = {K..., As::type};
    return I < sizeof...(K) ? listed[I] : As::type;
}

template <class T> T address_as(void* p)
{
    if constexpr (is_function_pointer<T>)
        return reinterpret_cast<T>(p);
    else
        return static_cast<T>(p);
}

// Lua argument idx as a parameter of C type T, converted as kind K.
template <class T, As K> inline T read(lua_State* L, int idx)
{
    constexpr As kind = resolved_kind<T, K>();
    if constexpr (kind == As::boolean) {
        static_assert(std::is_same_v<T, unsigned char>, "only a GLboolean parameter reads a truth value");
        return lua_toboolean(L, idx) ? 1 : 0;
    } else if constexpr (kind == As::input) {
        static_assert(std::is_pointer_v<T>);
        return address_as<T>(binding::checkpointer(L, idx));
    } else if constexpr (kind == As::written) {
        static_assert(std::is_pointer_v<T>);
        return address_as<T>(binding::check_native_address(L, idx, binding::AddressUse::written));
    } else if constexpr (kind == As::object) {
        static_assert(std::is_pointer_v<T>);
        return address_as<T>(binding::check_native_address(L, idx, binding::AddressUse::object));
    } else if constexpr (kind == As::code) {
        static_assert(std::is_pointer_v<T>);
        return address_as<T>(binding::check_native_address(L, idx, binding::AddressUse::code));
    } else {
        const double d = luaL_checknumber(L, idx);
        if constexpr (std::is_same_v<T, unsigned int>) // GLenum, GLuint, GLbitfield
            return glconv::to_unsigned32(d);
        else if constexpr (std::is_same_v<T, int>) // GLint, GLsizei
            return glconv::to_int32(d);
        else if constexpr (std::is_same_v<T, unsigned short>)
            return glconv::to_unsigned16(d);
        else if constexpr (std::is_same_v<T, short>)
            return glconv::to_int16(d);
        else if constexpr (std::is_same_v<T, unsigned char>) // GLubyte, unless overridden
            return glconv::to_unsigned8(d);
        else if constexpr (std::is_same_v<T, signed char>)
            return glconv::to_int8(d);
        else if constexpr (std::is_same_v<T, float>) // GLfloat, GLclampf
            return glconv::to_float(d);
        else {
            static_assert(std::is_same_v<T, double>, "no conversion for this parameter type");
            return d;
        }
    }
}

// Pushes a native result by its C type; returns the number of Lua results.
template <class R> inline int push_result(lua_State* L, R r)
{
    if constexpr (std::is_same_v<R, unsigned char>) // GLboolean
        lua_pushboolean(L, r != 0);
    else if constexpr (std::is_same_v<R, unsigned int> || std::is_same_v<R, int>)
        lua_pushnumber(L, static_cast<lua_Number>(r));
    else if constexpr (std::is_same_v<R, const unsigned char*>) { // text
        if (r)
            lua_pushstring(L, reinterpret_cast<const char*>(r));
        else
            lua_pushnil(L);
    } else {
        static_assert(std::is_pointer_v<R> && std::is_class_v<std::remove_pointer_t<R>>, "no conversion for this result type");
        lua_pushlightuserdata(L, r); // a new GLU object, null when GLU failed
    }
    return 1;
}

// What a wrapper checks besides argument types, and what it records: before() gets the
// converted arguments and may raise a Lua error, so that the native call never happens;
// after() sees a native result and returns what Lua gets; after_void() follows a call without
// a result, with its arguments. A module specialises guard for the functions that need it
// before it instantiates their bindings; the rest check nothing. Specialisations derive from
// no_guard for what they leave alone.
struct no_guard {
    template <class... A> static void before(lua_State*, A...) {}
    template <class R> static R after(lua_State*, R r) { return r; }
    template <class... A> static void after_void(A...) {}
};
template <auto F> struct guard : no_guard {};

template <auto F, class Kinds = kinds<>> struct binding;

template <class R, class... A, R (*F)(A...), As... K> struct binding<F, kinds<K...>> {
    static_assert(sizeof...(K) <= sizeof...(A), "more overrides than parameters");
    using Params = std::tuple<A...>;
    using result = R;
    static constexpr size_t arity = sizeof...(A);

    template <size_t I> using param = std::tuple_element_t<I, Params>;
    template <size_t I> static constexpr As kind = resolved_kind<param<I>, kind_at<I, K...>()>();

    static int call(lua_State* L) { return invoke(L, std::make_index_sequence<arity>{}); }

private:
    template <size_t... I> static int invoke(lua_State* L, std::index_sequence<I...>)
    {
        (void)L;
        Params args;
        // The comma fold runs left to right: parameter n first, parameter 1 last.
        ((std::get<arity - 1 - I>(args) = read<param<arity - 1 - I>, kind_at<arity - 1 - I, K...>()>(L, static_cast<int>(arity - I))), ...);
        guard<F>::before(L, std::get<I>(args)...);
        if constexpr (std::is_void_v<R>) {
            std::apply(F, args);
            guard<F>::after_void(std::get<I>(args)...);
            return 0;
        } else
            return push_result(L, guard<F>::after(L, std::apply(F, args)));
    }
};

} // namespace glbind
