#pragma once
#include <cstdint>

namespace luaglfw {

struct Constant {
    const char* name;
    int32_t value;
};

// Ends with a row whose name is null.
extern const Constant glfw_constants[];

} // namespace luaglfw
