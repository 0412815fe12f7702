#pragma once
// The constants of the glfw Lua module, made at compile time from the layer's own list
// (GLFW2_CONSTANTS in glfw2.h): each name upper-cased, each series spelled out, in list order.
#include <array>
#include <cstddef>

#include "glfw/glfw2.h"

namespace glfw2 {

struct named_constant {
    char name[24];
    int value;
};

namespace detail {

constexpr void append_upper(char* to, const char* name)
{
    for (; *to; ++to) {
    }
    for (; *name; ++name, ++to)
        *to = *name >= 'a' && *name <= 'z' ? static_cast<char>(*name - 'a' + 'A') : *name;
}

constexpr void append_number(char* to, int n)
{
    for (; *to; ++to) {
    }
    if (n >= 10)
        *to++ = static_cast<char>('0' + n / 10);
    *to = static_cast<char>('0' + n % 10);
}

// Calls one(name, value) for every exported constant, in order.
template <typename F>
constexpr void for_each_lua_constant(F one)
{
#define GLFW2_VISIT_ONE(name, value) one(#name, -1, name);
#define GLFW2_VISIT_SERIES(name, first, last, value) \
    for (int i = first; i <= last; ++i)               \
        one(#name, i, name##first + (i - first));
#define GLFW2_SKIP(name, value)
    GLFW2_CONSTANTS(GLFW2_VISIT_ONE, GLFW2_VISIT_SERIES, GLFW2_SKIP)
#undef GLFW2_VISIT_ONE
#undef GLFW2_VISIT_SERIES
#undef GLFW2_SKIP
}

constexpr std::size_t lua_constant_count()
{
    std::size_t n = 0;
    for_each_lua_constant([&n](const char*, int, int) { ++n; });
    return n;
}

constexpr std::array<named_constant, lua_constant_count()> make_lua_constants()
{
    std::array<named_constant, lua_constant_count()> table{};
    std::size_t n = 0;
    for_each_lua_constant([&](const char* name, int number, int value) {
        named_constant& c = table[n++];
        append_upper(c.name, name);
        if (number >= 0)
            append_number(c.name, number);
        c.value = value;
    });
    return table;
}

} // namespace detail

inline constexpr auto lua_constants = detail::make_lua_constants();

} // namespace glfw2
