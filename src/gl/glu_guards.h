#pragma once
// What the glu module checks before libGLU sees a call, where GLU itself would crash:
//   - an object handle must be a live object of the function's kind (glu_objects.h);
//   - a NURBS object's calls must come in the order of glu_rules.h;
//   - knots, trimming curves and tessellator vertices must be finite numbers (GLU sorts and
//     intersects them: a NaN breaks its invariants), and a string given for them must hold
//     as many bytes as GLU reads.
// Included by glu_module.cpp before the bindings are instantiated. Every check raises a Lua
// error before the native call.
#include <cmath>
#include <cstring>

#include <GL/glu.h>
#include <lua.hpp>

#include "display_lists.h"
#include "glu_objects.h"
#include "glu_rules.h"
#include "native_call.h"

namespace glbind {

namespace gluguard {

using gluobjects::Kind;

inline const char* kind_name(Kind kind)
{
    return kind == Kind::quadric ? "quadric (from gluNewQuadric)"
           : kind == Kind::tess  ? "tessellator (from gluNewTess)"
                                 : "NURBS renderer (from gluNewNurbsRenderer)";
}

// The live object of this kind at handle (argument 1), or a Lua error.
inline gluobjects::Entry* live(lua_State* L, const void* handle, Kind kind)
{
    gluobjects::Entry* entry = gluobjects::find(handle);
    if (!entry || entry->kind != kind)
        luaL_argerror(L, 1, lua_pushfstring(L, "not a live %s: deleted, or another kind of object", kind_name(kind)));
    return entry;
}

// A string at idx must hold `bytes` bytes; a light userdata is the caller's word (as in C).
inline void check_string_size(lua_State* L, int idx, double bytes)
{
    if (lua_type(L, idx) == LUA_TSTRING && static_cast<double>(lua_objlen(L, idx)) < bytes)
        luaL_argerror(L, idx, lua_pushfstring(L, "a string of %d bytes, %f needed", static_cast<int>(lua_objlen(L, idx)), bytes));
}

// The numbers GLU will read: a null address (a failed creation's handle, say) holds none.
template <class T> inline bool all_finite(const void* data, long count, long step, int width)
{
    if (!data)
        return false;
    const char* p = static_cast<const char*>(data);
    for (long i = 0; i < count; ++i)
        for (int k = 0; k < width; ++k) {
            T v;
            std::memcpy(&v, p + (i * step + k) * static_cast<long>(sizeof(T)), sizeof v);
            if (!std::isfinite(v))
                return false;
        }
    return true;
}

// The rule check of a NURBS call, then its record.
inline void order(lua_State* L, GLUnurbs* nurbs, glurules::Call call, const char* name)
{
    gluobjects::Entry* entry = live(L, nurbs, Kind::nurbs);
    if (const char* rule = entry->nurbs.check(call))
        luaL_error(L, "%s: %s", name, rule);
    entry->nurbs.apply(call);
}

// GLU's own limit on a NURBS order; it reads the knots only of an order it takes.
constexpr int max_order = 24;

// Knots GLU will read (it refuses the others itself): finite, and a string long enough.
inline void check_knots(lua_State* L, int idx, int count, const float* knots, int order)
{
    if (order < 1 || order > max_order || count < 2 * order)
        return;
    check_string_size(L, idx, 4.0 * count);
    if (!all_finite<float>(knots, count, 1, 1))
        luaL_argerror(L, idx, "knots must be finite numbers (at a non-null address)");
}

// Trimming-curve points GLU will read: finite, and a string long enough.
inline void check_trim_points(lua_State* L, int idx, int count, int stride, const float* points, unsigned type)
{
    const int width = type == GLU_MAP1_TRIM_3 ? 3 : 2;
    if (count < 1 || stride < width)
        return;
    check_string_size(L, idx, 4.0 * ((count - 1.0) * stride + width));
    if (!all_finite<float>(points, count, stride, width))
        luaL_argerror(L, idx, "trimming curve points must be finite numbers (at a non-null address)");
}

} // namespace gluguard

// Every function on an object: the handle must be live and of its kind.
template <class R, class... A, R (*F)(GLUquadric*, A...)> struct guard<F> : no_guard {
    static void before(lua_State* L, GLUquadric* q, A...) { gluguard::live(L, q, gluobjects::Kind::quadric); }
};
template <class R, class... A, R (*F)(GLUtesselator*, A...)> struct guard<F> : no_guard {
    static void before(lua_State* L, GLUtesselator* t, A...) { gluguard::live(L, t, gluobjects::Kind::tess); }
};
template <class R, class... A, R (*F)(GLUnurbs*, A...)> struct guard<F> : no_guard {
    static void before(lua_State* L, GLUnurbs* n, A...) { gluguard::live(L, n, gluobjects::Kind::nurbs); }
};

// New objects are recorded; one that cannot be is deleted again and reads as a failure (null).
#define GLUGUARD_NEW(new_function, delete_function, kind)                                \
    template <> struct guard<&new_function> : no_guard {                                            \
        template <class T> static T after(lua_State*, T object)                          \
        {                                                                                \
            if (object && !gluobjects::add(object, gluobjects::Kind::kind)) {           \
                delete_function(object);                                                 \
                return nullptr;                                                          \
            }                                                                            \
            return object;                                                               \
        }                                                                                \
    };
GLUGUARD_NEW(gluNewQuadric, gluDeleteQuadric, quadric)
GLUGUARD_NEW(gluNewTess, gluDeleteTess, tess)
GLUGUARD_NEW(gluNewNurbsRenderer, gluDeleteNurbsRenderer, nurbs)
#undef GLUGUARD_NEW

// A deleted object's handle is refused from then on.
#define GLUGUARD_DELETE(delete_function, type, kind)                                     \
    template <> struct guard<&delete_function> : no_guard {                                         \
        static void before(lua_State* L, type* object)                                   \
        {                                                                                \
            gluguard::live(L, object, gluobjects::Kind::kind);                           \
            gluobjects::remove(object);                                                  \
        }                                                                                \
    };
GLUGUARD_DELETE(gluDeleteQuadric, GLUquadric, quadric)
GLUGUARD_DELETE(gluDeleteTess, GLUtesselator, tess)
GLUGUARD_DELETE(gluDeleteNurbsRenderer, GLUnurbs, nurbs)
#undef GLUGUARD_DELETE

// A quadric draws with glBegin and glEnd, into the display list being compiled, if any; a
// sphere with flat normals gives its vertices a normal after the first one, which OpenGL's
// compiler fails on in a list that calls a missing list: a list that draws calls only lists that exist
// (display_lists.h). Inside the list's open primitive, where OpenGL refuses the quadric's own
// glBegin, Mesa's compiler reads past its vertex buffer when the quadric's vertices have more
// attributes than the primitive's first.
#define GLUGUARD_DRAW_QUADRIC(function)                                                  \
    template <> struct guard<&function> : no_guard {                                                \
        template <class... A> static void before(lua_State* L, GLUquadric* q, A...)      \
        {                                                                                \
            gluguard::live(L, q, gluobjects::Kind::quadric);                             \
            if (displaylists::primitive_open_in_list())                                  \
                luaL_error(L, #function ": between glBegin and glEnd while a display list is compiled " \
                              "(OpenGL's compiler overruns its buffer on the quadric's own glBegin there)"); \
            if (const char* why = displaylists::refuse_drawing())                        \
                luaL_error(L, #function ": %s (OpenGL's compiler fails on it)", why);   \
        }                                                                                \
    };
GLUGUARD_DRAW_QUADRIC(gluCylinder)
GLUGUARD_DRAW_QUADRIC(gluDisk)
GLUGUARD_DRAW_QUADRIC(gluPartialDisk)
GLUGUARD_DRAW_QUADRIC(gluSphere)
#undef GLUGUARD_DRAW_QUADRIC

#define GLUGUARD_ORDER(function, call)                                                   \
    template <> struct guard<&function> : no_guard {                                                \
        static void before(lua_State* L, GLUnurbs* n) { gluguard::order(L, n, glurules::Call::call, #function); } \
    };
GLUGUARD_ORDER(gluBeginSurface, begin_surface)
GLUGUARD_ORDER(gluBeginCurve, begin_curve)
GLUGUARD_ORDER(gluBeginTrim, begin_trim)
GLUGUARD_ORDER(gluEndTrim, end_trim)
#undef GLUGUARD_ORDER

// The end of a surface or curve draws it with OpenGL's evaluators, into the display list being
// compiled, if any: a list that draws calls only lists that exist (display_lists.h).
#define GLUGUARD_DRAW_NURBS(function, call)                                              \
    template <> struct guard<&function> : no_guard {                                                \
        static void before(lua_State* L, GLUnurbs* n)                                    \
        {                                                                                \
            gluguard::live(L, n, gluobjects::Kind::nurbs);                               \
            if (const char* why = displaylists::refuse_drawing(true))                    \
                luaL_error(L, #function ": %s (OpenGL's compiler fails on it)", why);   \
            gluguard::order(L, n, glurules::Call::call, #function);                      \
        }                                                                                \
    };
GLUGUARD_DRAW_NURBS(gluEndSurface, end_surface)
GLUGUARD_DRAW_NURBS(gluEndCurve, end_curve)
#undef GLUGUARD_DRAW_NURBS

template <> struct guard<&gluNurbsSurface> : no_guard {
    static void before(lua_State* L, GLUnurbs* n, GLint s_count, GLfloat* s_knots, GLint t_count, GLfloat* t_knots, GLint,
                       GLint, GLfloat*, GLint s_order, GLint t_order, GLenum type)
    {
        gluguard::live(L, n, gluobjects::Kind::nurbs);
        const glurules::Call call = glurules::surface_call(type);
        if (call == glurules::Call::other)
            luaL_argerror(L, 11, "not a surface type (GL_MAP2_VERTEX_3, GL_MAP2_COLOR_4, ...)");
        gluguard::check_knots(L, 3, s_count, s_knots, s_order);
        gluguard::check_knots(L, 5, t_count, t_knots, t_order);
        gluguard::order(L, n, call, "gluNurbsSurface");
    }
};

template <> struct guard<&gluNurbsCurve> : no_guard {
    static void before(lua_State* L, GLUnurbs* n, GLint count, GLfloat* knots, GLint stride, GLfloat* points, GLint order,
                       GLenum type)
    {
        gluguard::live(L, n, gluobjects::Kind::nurbs);
        const glurules::Call call = glurules::curve_call(type);
        if (call == glurules::Call::other)
            luaL_argerror(L, 7, "not a curve type (GL_MAP1_VERTEX_3, GLU_MAP1_TRIM_2, ...)");
        gluguard::check_knots(L, 3, count, knots, order);
        if (call == glurules::Call::trim_piece && order >= 1 && order <= gluguard::max_order && count >= 2 * order)
            gluguard::check_trim_points(L, 5, count - order, stride, points, type);
        gluguard::order(L, n, call, "gluNurbsCurve");
    }
};

template <> struct guard<&gluPwlCurve> : no_guard {
    static void before(lua_State* L, GLUnurbs* n, GLint count, GLfloat* points, GLint stride, GLenum type)
    {
        gluguard::live(L, n, gluobjects::Kind::nurbs);
        const glurules::Call call = glurules::pwl_call(type);
        if (call == glurules::Call::other)
            luaL_argerror(L, 5, "not a trimming type (GLU_MAP1_TRIM_2 or GLU_MAP1_TRIM_3)");
        gluguard::check_trim_points(L, 3, count, stride, points, type);
        gluguard::order(L, n, call, "gluPwlCurve");
    }
};

// A vertex's coordinates: three finite doubles (GLU sorts and intersects them).
template <> struct guard<&gluTessVertex> : no_guard {
    static void before(lua_State* L, GLUtesselator* t, GLdouble* coords, void*)
    {
        gluguard::live(L, t, gluobjects::Kind::tess);
        gluguard::check_string_size(L, 2, 3.0 * sizeof(GLdouble));
        if (!gluguard::all_finite<double>(coords, 1, 3, 3))
            luaL_argerror(L, 2, "vertex coordinates must be three finite numbers (at a non-null address)");
    }
};

} // namespace glbind
