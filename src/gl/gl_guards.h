#pragma once
// What the gl module checks before OpenGL sees a call: the draw calls that read the client
// arrays refuse an enabled array without a pointer (client_arrays.h), which the driver would
// read from address 0; the calls that change that state update the module's copy of it.
// While a list is compiled, calls of lists and drawing are kept apart, which OpenGL's compiler
// needs (display_lists.h). And glBitmap refuses the sizes that break the driver.
// Included by gl_module.cpp before the bindings are instantiated.
#include <cmath>
#include <type_traits>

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

// The bytes OpenGL reads for a width x height image of format and type from client memory, by the
// GL_UNPACK_* settings (row length, skipped rows and pixels, row alignment); 0 for a format or
// type it does not know, which OpenGL refuses.
inline double unpacked_bytes(GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    if (width <= 0 || height <= 0)
        return 0;
    int components = 0;
    switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN:
    case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case 0x8D94: case 0x8D95: case 0x8D96: case 0x8D97:
        components = 1; break; // the last four: GL_RED_INTEGER ... GL_ALPHA_INTEGER
    case GL_LUMINANCE_ALPHA: case 0x8227 /* GL_RG */: case 0x8228 /* GL_RG_INTEGER */: case 0x84F9 /* GL_DEPTH_STENCIL */:
        components = 2; break;
    case GL_RGB: case 0x80E0 /* GL_BGR */: case 0x8D98 /* GL_RGB_INTEGER */: case 0x8D9A /* GL_BGR_INTEGER */:
        components = 3; break;
    case GL_RGBA: case 0x80E1 /* GL_BGRA */: case 0x8000 /* GL_ABGR_EXT */: case 0x8D99 /* GL_RGBA_INTEGER */:
    case 0x8D9B /* GL_BGRA_INTEGER */:
        components = 4; break;
    default:
        return 0;
    }
    int pixel = 0; // bytes of a pixel; 0 for GL_BITMAP's bits
    switch (type) {
    case GL_BITMAP: break;
    case GL_BYTE: case GL_UNSIGNED_BYTE: pixel = components; break;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case 0x140B /* GL_HALF_FLOAT */: pixel = 2 * components; break;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: pixel = 4 * components; break;
    // packed: one value per pixel
    case 0x8032: case 0x8362: pixel = 1; break; // GL_UNSIGNED_BYTE_3_3_2 and its _REV
    case 0x8363: case 0x8364: case 0x8033: case 0x8365: case 0x8034: case 0x8366: pixel = 2; break; // 5_6_5, 4_4_4_4, 5_5_5_1
    case 0x8035: case 0x8367: case 0x8036: case 0x8368: case 0x84FA: case 0x8C3B: case 0x8C3E: pixel = 4; break; // 8_8_8_8, 10_10_10_2, 24_8, ...
    case 0x8DAD: pixel = 8; break; // GL_FLOAT_32_UNSIGNED_INT_24_8_REV
    default:
        return 0;
    }
    GLint row_length = 0, skip_rows = 0, skip_pixels = 0, alignment = 4;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip_pixels);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const double pixels_in_row = row_length > 0 ? row_length : width;
    const double align = alignment > 0 ? alignment : 1;
    if (pixel == 0) { // bits, each row starting on a byte
        const double row = std::ceil(std::ceil(pixels_in_row / 8) / align) * align;
        return (skip_rows + height - 1.0) * row + std::floor(skip_pixels / 8.0) + std::ceil((skip_pixels % 8 + width) / 8.0);
    }
    const double row = std::ceil(pixels_in_row * pixel / align) * align;
    return (skip_rows + height - 1.0) * row + (static_cast<double>(skip_pixels) + width) * pixel;
}

// While a list is compiled, Mesa's compiler copies a texture image before anything checks its
// size (and a list holding one it could not copy smashed the stack when called): an image wider
// or higher than any texture (GL_MAX_TEXTURE_SIZE and a border) is refused then.
inline void check_texture_size_in_list(lua_State* L, const char* function, GLsizei width, GLsizei height)
{
    if (!displaylists::compiling())
        return;
    GLint most = 64; // OpenGL's least, should it not answer (between glBegin and glEnd)
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (width > most + 2 || height > most + 2)
        luaL_error(L, "%s: an image of %d x %d pixels while a display list is compiled; at most %d on a side "
                      "(GL_MAX_TEXTURE_SIZE and a border)", function, width, height, most + 2);
}

// A string at idx given for such an image must hold what OpenGL reads.
inline void check_string_pixels(lua_State* L, int idx, GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    if (lua_type(L, idx) != LUA_TSTRING)
        return;
    const double bytes = unpacked_bytes(width, height, format, type);
    if (static_cast<double>(lua_objlen(L, idx)) < bytes)
        luaL_argerror(L, idx, lua_pushfstring(L, "a string of %d bytes, %f needed for %d x %d pixels (by the GL_UNPACK_* settings)",
                                              static_cast<int>(lua_objlen(L, idx)), bytes, width, height));
}

// The values of one control point of an evaluator map (GL_MAP1_* from 0x0D90, GL_MAP2_* from
// 0x0DB0, in the same order); 0 for a target OpenGL refuses.
inline int map_point_values(GLenum target, GLenum first)
{
    static const int values[] = {4, 1, 3, 1, 2, 3, 4, 3, 4}; // COLOR_4, INDEX, NORMAL, TEXTURE_COORD_1..4, VERTEX_3, VERTEX_4
    return target >= first && target - first < 9 ? values[target - first] : 0;
}

// The control points OpenGL copies from a string: orders up to its limit (GL_MAX_EVAL_ORDER,
// at least 8), strides of at least a point, else it refuses the map and reads nothing.
// While a list is compiled, OpenGL's compiler copies the points before it checks the strides and
// orders: a stride shorter than a point (negative ones read before the address) and an order
// above GL_MAX_EVAL_ORDER are refused then.
inline void check_string_map(lua_State* L, const char* function, int idx, int value_size, GLenum target, int values,
                             GLint ustride, GLint uorder, GLint vstride, GLint vorder)
{
    // The compiler counts a point's values by the target alone, a GL_MAP1_* target in glMap2* too.
    const int compiled_values = map_point_values(target, GL_MAP1_COLOR_4) + map_point_values(target, GL_MAP2_COLOR_4);
    if (compiled_values != 0 && displaylists::compiling()) {
        if (ustride < compiled_values || vstride < compiled_values)
            luaL_error(L, "%s: a stride of %d values, shorter than a control point's %d, while a display list is compiled "
                          "(OpenGL's compiler reads the points before it refuses the map)",
                       function, ustride < compiled_values ? ustride : vstride, compiled_values);
        GLint most = 8; // OpenGL's least, should it not answer (between glBegin and glEnd)
        glGetIntegerv(GL_MAX_EVAL_ORDER, &most);
        if (uorder > most || vorder > most)
            luaL_error(L, "%s: an order of %d while a display list is compiled; at most %d (GL_MAX_EVAL_ORDER) "
                          "(OpenGL's compiler reads the points before it refuses the map)",
                       function, uorder > most ? uorder : vorder, most);
    }
    if (lua_type(L, idx) != LUA_TSTRING || values == 0 || uorder < 1 || vorder < 1 || ustride < values || vstride < values)
        return;
    const double bytes = ((uorder - 1.0) * ustride + (vorder - 1.0) * vstride + values) * value_size;
    if (static_cast<double>(lua_objlen(L, idx)) < bytes)
        luaL_argerror(L, idx, lua_pushfstring(L, "a string of %d bytes, %f needed for the control points",
                                              static_cast<int>(lua_objlen(L, idx)), bytes));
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

// While a list is compiled, it draws only if every list it calls exists, and its primitives
// close in it (display_lists.h).
template <> struct guard<&glNewList> : no_guard {
    static void after_void(GLuint list, GLenum) { displaylists::read_compiling(list); }
};
template <> struct guard<&glEndList> : no_guard {
    static void before(lua_State* L)
    {
        if (displaylists::primitive_open_in_list())
            luaL_error(L, "glEndList: the list's last glBegin has no glEnd; call glEnd first (a list must end the primitives it begins)");
    }
    static void after_void() { displaylists::read_compiling(); }
};
template <> struct guard<&glCallList> : no_guard {
    static void before(lua_State* L, GLuint list)
    {
        if (const char* why = displaylists::refuse_list_call(true, list))
            luaL_error(L, "glCallList: %s (OpenGL's compiler fails on it)", why);
    }
};
// glCallLists reads n names of the type's size; a string given for them (the usual way from Lua,
// "\1\2\3") must hold them all, or OpenGL reads on past its end.
template <> struct guard<&glCallLists> : no_guard {
    static void before(lua_State* L, GLsizei n, GLenum type, const GLvoid*)
    {
        glguard::check_string_holds(L, 3, n, glguard::list_name_size(type), "names");
        if (const char* why = displaylists::refuse_list_call(false))
            luaL_error(L, "glCallLists: %s (OpenGL's compiler fails on it)", why);
    }
};
template <> struct guard<&glDeleteLists> : no_guard {
    static void before(lua_State* L, GLuint, GLsizei)
    {
        if (const char* why = displaylists::refuse_delete())
            luaL_error(L, "glDeleteLists: %s", why);
    }
    static void after_void(GLuint list, GLsizei range) { displaylists::deleted(list, range); }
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
        glguard::check_string_pixels(L, 7, width, height, GL_COLOR_INDEX, GL_BITMAP);
    }
};

// A pixel map's values: a string given for them must hold them all. While a list is compiled,
// Mesa's compiler converts the integer kinds into a buffer of GL_MAX_PIXEL_MAP_TABLE values
// before anything checks the size, writing past it for a larger map: refused then.
template <class T> struct pixel_map_guard : no_guard {
    static void before(lua_State* L, GLenum, GLsizei mapsize, const T*)
    {
        const char* function = sizeof(T) == 2 ? "glPixelMapusv" : std::is_same_v<T, GLuint> ? "glPixelMapuiv" : "glPixelMapfv";
        if (displaylists::compiling()) {
            GLint most = 32; // OpenGL's least, should it not answer (between glBegin and glEnd)
            glGetIntegerv(GL_MAX_PIXEL_MAP_TABLE, &most);
            if (mapsize > most)
                luaL_error(L, "%s: a map of %d values while a display list is compiled; at most %d (GL_MAX_PIXEL_MAP_TABLE)",
                           function, mapsize, most);
        }
        glguard::check_string_holds(L, 3, mapsize, sizeof(T), "values");
    }
};
template <> struct guard<&glPixelMapfv> : pixel_map_guard<GLfloat> {};
template <> struct guard<&glPixelMapuiv> : pixel_map_guard<GLuint> {};
template <> struct guard<&glPixelMapusv> : pixel_map_guard<GLushort> {};

// The control points of an evaluator map: a string given for them must hold them all.
template <class T> struct map1_guard : no_guard {
    static void before(lua_State* L, GLenum target, T, T, GLint stride, GLint order, const T*)
    {
        const int values = glguard::map_point_values(target, GL_MAP1_COLOR_4);
        glguard::check_string_map(L, sizeof(T) == 8 ? "glMap1d" : "glMap1f", 6, sizeof(T), target, values, stride, order,
                                  values > 0 ? values : 4, 1);
    }
};
template <class T> struct map2_guard : no_guard {
    static void before(lua_State* L, GLenum target, T, T, GLint ustride, GLint uorder, T, T, GLint vstride, GLint vorder, const T*)
    {
        glguard::check_string_map(L, sizeof(T) == 8 ? "glMap2d" : "glMap2f", 10, sizeof(T), target,
                                  glguard::map_point_values(target, GL_MAP2_COLOR_4), ustride, uorder, vstride, vorder);
    }
};
template <> struct guard<&glMap1d> : map1_guard<GLdouble> {};
template <> struct guard<&glMap1f> : map1_guard<GLfloat> {};
template <> struct guard<&glMap2d> : map2_guard<GLdouble> {};
template <> struct guard<&glMap2f> : map2_guard<GLfloat> {};

// The images OpenGL reads from client memory: a string given for one must hold it all.
template <> struct guard<&glPolygonStipple> : no_guard {
    static void before(lua_State* L, const GLubyte*) { glguard::check_string_pixels(L, 1, 32, 32, GL_COLOR_INDEX, GL_BITMAP); }
};
template <> struct guard<&glDrawPixels> : no_guard {
    static void before(lua_State* L, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid*)
    {
        glguard::check_string_pixels(L, 5, width, height, format, type);
    }
};
template <> struct guard<&glTexImage1D> : no_guard {
    static void before(lua_State* L, GLenum, GLint, GLint, GLsizei width, GLint, GLenum format, GLenum type, const GLvoid*)
    {
        glguard::check_texture_size_in_list(L, "glTexImage1D", width, 1);
        glguard::check_string_pixels(L, 8, width, 1, format, type);
    }
};
template <> struct guard<&glTexImage2D> : no_guard {
    static void before(lua_State* L, GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum type,
                       const GLvoid*)
    {
        glguard::check_texture_size_in_list(L, "glTexImage2D", width, height);
        glguard::check_string_pixels(L, 9, width, height, format, type);
    }
};
template <> struct guard<&glTexSubImage1D> : no_guard {
    static void before(lua_State* L, GLenum, GLint, GLint, GLsizei width, GLenum format, GLenum type, const GLvoid*)
    {
        glguard::check_texture_size_in_list(L, "glTexSubImage1D", width, 1);
        glguard::check_string_pixels(L, 7, width, 1, format, type);
    }
};
template <> struct guard<&glTexSubImage2D> : no_guard {
    static void before(lua_State* L, GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const GLvoid*)
    {
        glguard::check_texture_size_in_list(L, "glTexSubImage2D", width, height);
        glguard::check_string_pixels(L, 9, width, height, format, type);
    }
};

} // namespace glbind
