#pragma once
// What the gl module checks before OpenGL sees a call: the draw calls that read the client
// arrays refuse an enabled array without a pointer (client_arrays.h), which the driver would
// read from address 0; the calls that change that state update the module's copy of it.
// While a list is compiled, calls of lists and drawing are kept apart, which OpenGL's compiler
// needs (display_lists.h). And glBitmap refuses the sizes that break the driver.
// Included by gl_module.cpp before the bindings are instantiated.
#include <GL/gl.h>
#include <lua.hpp>

#include "client_arrays.h"
#include "display_lists.h"
#include "native_call.h"

namespace glbind {

namespace glguard {

inline void check_client_arrays(lua_State* L, const char* function)
{
    if (const char* array = clientarrays::enabled_without_pointer())
        luaL_error(L, "%s: %s is enabled but has no pointer: call %s first, or glDisableClientState(%s)", function, array,
                   clientarrays::pointer_function(array), array);
}

// A string at idx must hold count items of size bytes (the usual slip: too few for the count); a
// light userdata is the caller's word, as in C. A count OpenGL refuses (below 1) reads nothing.
inline void check_string_holds(lua_State* L, int idx, GLsizei count, int size, const char* items)
{
    if (count > 0 && lua_type(L, idx) == LUA_TSTRING
        && static_cast<double>(lua_objlen(L, idx)) < static_cast<double>(count) * size)
        luaL_argerror(L, idx, lua_pushfstring(L, "a string of %d bytes, %d %s of %d bytes needed",
                                              static_cast<int>(lua_objlen(L, idx)), count, items, size));
}

// The bytes of one index of glDrawElements' type; 0 for a type OpenGL refuses, reading nothing.
inline int index_size(GLenum type)
{
    return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_INT ? 4 : 0;
}

// The bytes of one list name of glCallLists' type; 0 for a type OpenGL refuses, reading nothing.
inline int list_name_size(GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES:
        return 2;
    case GL_3_BYTES:
        return 3;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES:
        return 4;
    default:
        return 0;
    }
}

} // namespace glguard

#define GLGUARD_DRAW(function, draws)                                                           \
    template <> struct guard<&function> : no_guard {                                            \
        template <class... A> static void before(lua_State* L, A...)                            \
        {                                                                                       \
            glguard::check_client_arrays(L, #function);                                         \
            if (draws)                                                                          \
                if (const char* why = displaylists::refuse_drawing())                           \
                    luaL_error(L, #function ": %s (OpenGL's compiler fails on it)", why);       \
        }                                                                                       \
    };
GLGUARD_DRAW(glArrayElement, false)
GLGUARD_DRAW(glDrawArrays, true)
#undef GLGUARD_DRAW
// glDrawElements also reads count indices, even with no array enabled (for their range).
template <> struct guard<&glDrawElements> : no_guard {
    static void before(lua_State* L, GLenum, GLsizei count, GLenum type, const GLvoid*)
    {
        glguard::check_string_holds(L, 4, count, glguard::index_size(type), "indices");
        glguard::check_client_arrays(L, "glDrawElements");
        if (const char* why = displaylists::refuse_drawing())
            luaL_error(L, "glDrawElements: %s (OpenGL's compiler fails on it)", why);
    }
};

#define GLGUARD_POINTER(function, cap)                                                          \
    template <> struct guard<&function> : no_guard {                                            \
        template <class... A> static void after_void(A...) { clientarrays::read_pointer(cap); } \
    };
GLGUARD_POINTER(glVertexPointer, GL_VERTEX_ARRAY)
GLGUARD_POINTER(glNormalPointer, GL_NORMAL_ARRAY)
GLGUARD_POINTER(glColorPointer, GL_COLOR_ARRAY)
GLGUARD_POINTER(glIndexPointer, GL_INDEX_ARRAY)
GLGUARD_POINTER(glTexCoordPointer, GL_TEXTURE_COORD_ARRAY)
GLGUARD_POINTER(glEdgeFlagPointer, GL_EDGE_FLAG_ARRAY)
#undef GLGUARD_POINTER

// Mesa's legacy contexts also take the client arrays' capabilities in glEnable and glDisable.
template <> struct guard<&glEnableClientState> : no_guard {
    static void after_void(GLenum cap) { clientarrays::read_enabled(cap); }
};
template <> struct guard<&glDisableClientState> : no_guard {
    static void after_void(GLenum cap) { clientarrays::read_enabled(cap); }
};
// A list would change the arrays' state each time it is called, where the module does not see it
// (a list may be called between glBegin and glEnd, where OpenGL answers no query).
#define GLGUARD_ENABLE(function)                                                                \
    template <> struct guard<&function> : no_guard {                                            \
        static void before(lua_State* L, GLenum cap)                                            \
        {                                                                                       \
            if (const char* array = clientarrays::array_compiled_into_list(cap))                \
                luaL_error(L, #function ": %s while a display list is compiled: a list cannot hold the client arrays' " \
                              "state; call it outside glNewList ... glEndList", array);                  \
        }                                                                                       \
        static void after_void(GLenum cap) { clientarrays::read_enabled(cap); }                 \
    };
GLGUARD_ENABLE(glEnable)
GLGUARD_ENABLE(glDisable)
#undef GLGUARD_ENABLE
template <> struct guard<&glInterleavedArrays> : no_guard {
    template <class... A> static void after_void(A...) { clientarrays::read_all(); }
};
template <> struct guard<&glPopClientAttrib> : no_guard {
    static void after_void() { clientarrays::read_all(); }
};

// While a list is compiled, it either calls lists or draws, and its primitives close in it
// (display_lists.h).
template <> struct guard<&glNewList> : no_guard {
    template <class... A> static void after_void(A...) { displaylists::read_compiling(); }
};
template <> struct guard<&glEndList> : no_guard {
    static void before(lua_State* L)
    {
        if (displaylists::primitive_open_in_list())
            luaL_error(L, "glEndList: the list's last glBegin has no glEnd; call glEnd first (a list must end the primitives it begins)");
    }
    static void after_void() { displaylists::read_compiling(); }
};
#define GLGUARD_CALL_LISTS(function)                                                            \
    template <> struct guard<&function> : no_guard {                                            \
        template <class... A> static void before(lua_State* L, A...)                            \
        {                                                                                       \
            if (const char* why = displaylists::refuse_list_call())                             \
                luaL_error(L, #function ": %s (OpenGL's compiler fails on it)", why);           \
        }                                                                                       \
    };
GLGUARD_CALL_LISTS(glCallList)
#undef GLGUARD_CALL_LISTS
// glCallLists reads n names of the type's size; a string given for them (the usual way from Lua,
// "\1\2\3") must hold them all, or OpenGL reads on past its end.
template <> struct guard<&glCallLists> : no_guard {
    static void before(lua_State* L, GLsizei n, GLenum type, const GLvoid*)
    {
        glguard::check_string_holds(L, 3, n, glguard::list_name_size(type), "names");
        if (const char* why = displaylists::refuse_list_call())
            luaL_error(L, "glCallLists: %s (OpenGL's compiler fails on it)", why);
    }
};
#define GLGUARD_MESH(function)                                                                  \
    template <> struct guard<&function> : no_guard {                                            \
        template <class... A> static void before(lua_State* L, A...)                            \
        {                                                                                       \
            if (const char* why = displaylists::refuse_drawing(true, false))                    \
                luaL_error(L, #function ": %s (OpenGL's compiler fails on it)", why);           \
        }                                                                                       \
    };
GLGUARD_MESH(glEvalMesh1)
GLGUARD_MESH(glEvalMesh2)
#undef GLGUARD_MESH
template <> struct guard<&glBegin> : no_guard {
    static void before(lua_State* L, GLenum mode)
    {
        if (const char* why = displaylists::refuse_begin(mode))
            luaL_error(L, "glBegin: %s (OpenGL's compiler fails on it)", why);
    }
};
template <> struct guard<&glEnd> : no_guard {
    static void before(lua_State*) { displaylists::end(); }
};

// Mesa's bitmap path overflows its own buffer for a bitmap 65536 or more pixels high (seen
// with llvmpipe; the random-call test found it). No bitmap that size can be of use.
template <> struct guard<&glBitmap> : no_guard {
    template <class... A> static void before(lua_State* L, GLsizei width, GLsizei height, A...)
    {
        if (width > 65535 || height > 65535)
            luaL_error(L, "glBitmap: a bitmap of %d x %d pixels; at most 65535 on a side", width, height);
    }
};

} // namespace glbind
