#pragma once
// The call orders that libGLU's NURBS renderer cannot survive, refused before they reach it.
//
// libGLU reports many misplaced calls to the object's error callback and carries on, but some
// of its recoveries crash (gluBeginTrim outside a surface, then gluBeginCurve, then nearly
// anything; an empty trim loop or curve; a surface without geometry). The binding keeps this
// state per NURBS object and allows only the documented nesting:
//
//   surface := BeginSurface  (NurbsSurface | trim)*  EndSurface   with a vertex NurbsSurface
//   trim    := BeginTrim  (piece | BeginCurve piece+ EndCurve)+  EndTrim
//   piece   := NurbsCurve of a trim type | PwlCurve
//   curve   := BeginCurve  NurbsCurve*  EndCurve                   with a vertex NurbsCurve
//
// tests/glu_orders searches every short call sequence against the real libGLU and checks that
// whatever these rules accept survives there. Lua-free: the binding raises the refusals.
#include <cstdint>

namespace glurules {

enum class Call : uint8_t {
    begin_surface,
    end_surface,
    begin_curve,
    end_curve,
    begin_trim,
    end_trim,
    surface_vertex,    // gluNurbsSurface of GL_MAP2_VERTEX_3/4
    surface_attribute, // gluNurbsSurface of another GL_MAP2_ type (colour, normal, texture)
    curve_vertex,      // gluNurbsCurve of GL_MAP1_VERTEX_3/4
    curve_attribute,   // gluNurbsCurve of another GL_MAP1_ type
    trim_piece,        // gluNurbsCurve or gluPwlCurve of GLU_MAP1_TRIM_2/3
    other,             // any call that the nesting does not concern
};

// The kind of a gluNurbsSurface, gluNurbsCurve or gluPwlCurve by its type argument; `other`
// for a type that GLU does not take there.
Call surface_call(unsigned type);
Call curve_call(unsigned type);
Call pwl_call(unsigned type);

class Nurbs {
public:
    // Why `call` may not come now (a rule, for the error message), or null when it may.
    const char* check(Call call) const;
    // Records a call that check allowed.
    void apply(Call call);

private:
    enum class Where : uint8_t { top, surface, curve, trim, trim_curve };
    Where where_ = Where::top;
    bool has_vertex_ = false;     // the open surface or top-level curve has its geometry
    bool trim_has_piece_ = false; // the open trim loop has a piece
    bool trim_curve_has_piece_ = false;
};

} // namespace glurules
