/*
 * Sorts NURBS calls by their type argument and runs a small state machine over the nesting of
 * surfaces, curves and trim loops. The classifiers turn a GL or GLU type into a `Call`; `check`
 * tests that call against the current state without changing it, and `apply` then moves the state
 * on. `apply` validates nothing itself, so its transitions hold only for calls that `check` has
 * just accepted.
 */
#include "gl/glu_rules.h"

#include <GL/glu.h>

namespace glurules {

namespace {

bool in(unsigned type, unsigned first, unsigned last)
{
    return type >= first && type <= last;
}

} // namespace

Call surface_call(unsigned type)
{
    // The vertex types must be tested first: they lie inside the range below and would otherwise
    // count as attributes.
    if (type == GL_MAP2_VERTEX_3 || type == GL_MAP2_VERTEX_4)
        return Call::surface_vertex;
    return in(type, GL_MAP2_COLOR_4, GL_MAP2_VERTEX_4) ? Call::surface_attribute : Call::other;
}

Call curve_call(unsigned type)
{
    if (type == GL_MAP1_VERTEX_3 || type == GL_MAP1_VERTEX_4)
        return Call::curve_vertex;
    if (type == GLU_MAP1_TRIM_2 || type == GLU_MAP1_TRIM_3)
        return Call::trim_piece;
    return in(type, GL_MAP1_COLOR_4, GL_MAP1_VERTEX_4) ? Call::curve_attribute : Call::other;
}

Call pwl_call(unsigned type)
{
    return type == GLU_MAP1_TRIM_2 || type == GLU_MAP1_TRIM_3 ? Call::trim_piece : Call::other;
}

const char* Nurbs::check(Call call) const
{
    switch (call) {
    case Call::begin_surface:
        return where_ == Where::top ? nullptr : "a surface or curve is already open: end it first";
    case Call::begin_curve:
        if (where_ == Where::top)
            return nullptr;
        if (where_ == Where::trim)
            return nullptr;
        return "a surface or curve is already open: end it first (a curve may open inside gluBeginTrim only)";
    case Call::begin_trim:
        return where_ == Where::surface ? nullptr : "a trim loop opens inside gluBeginSurface only, outside any curve or trim";
    case Call::end_surface:
        if (where_ != Where::surface)
            return where_ == Where::top ? "no surface is open" : "a trim loop or curve is still open inside the surface";
        // `has_vertex_` still describes the surface here, even after trim loops, because nothing
        // inside a loop resets it.
        return has_vertex_ ? nullptr : "the surface has no gluNurbsSurface of type GL_MAP2_VERTEX_3 or GL_MAP2_VERTEX_4";
    case Call::end_curve:
        if (where_ == Where::curve)
            return has_vertex_ ? nullptr : "the curve has no gluNurbsCurve of type GL_MAP1_VERTEX_3 or GL_MAP1_VERTEX_4";
        if (where_ == Where::trim_curve)
            return trim_curve_has_piece_ ? nullptr : "the trimming curve has no gluNurbsCurve or gluPwlCurve";
        return "no curve is open";
    case Call::end_trim:
        if (where_ != Where::trim)
            return where_ == Where::trim_curve ? "a curve is still open inside the trim loop" : "no trim loop is open";
        return trim_has_piece_ ? nullptr : "the trim loop has no gluNurbsCurve or gluPwlCurve";
    case Call::surface_vertex:
    case Call::surface_attribute:
        return where_ == Where::surface ? nullptr : "gluNurbsSurface belongs inside gluBeginSurface, outside trim loops";
    case Call::curve_vertex:
    case Call::curve_attribute:
        if (where_ == Where::curve)
            return nullptr;
        return "this gluNurbsCurve belongs inside gluBeginCurve outside a surface (inside a trim loop it takes GLU_MAP1_TRIM_2 or GLU_MAP1_TRIM_3)";
    case Call::trim_piece:
        return where_ == Where::trim || where_ == Where::trim_curve ? nullptr : "a trimming curve (type GLU_MAP1_TRIM_2 or GLU_MAP1_TRIM_3) belongs inside gluBeginTrim";
    case Call::other:
        // Accepted in every state, so a call with an unrecognised type passes through and leaves
        // the state alone.
        return nullptr;
    }
    return nullptr;
}

void Nurbs::apply(Call call)
{
    switch (call) {
    case Call::begin_surface:
        where_ = Where::surface;
        has_vertex_ = false;
        break;
    case Call::begin_curve:
        // A curve inside a trim loop leaves `has_vertex_` alone, since that flag still belongs to
        // the enclosing surface.
        if (where_ == Where::trim) {
            where_ = Where::trim_curve;
            trim_curve_has_piece_ = false;
        } else {
            where_ = Where::curve;
            has_vertex_ = false;
        }
        break;
    case Call::begin_trim:
        where_ = Where::trim;
        // Cleared for each loop, so a second loop in the same surface needs a piece of its own.
        trim_has_piece_ = false;
        break;
    case Call::end_surface:
    case Call::end_curve:
        // Only `end_curve` can arrive in this state, as `check` refuses `end_surface` there. The
        // closed curve counts as one piece of its loop: begin_trim, begin_curve, trim_piece,
        // end_curve goes trim, trim_curve, trim_curve, trim, and end_trim is then allowed.
        if (where_ == Where::trim_curve) {
            where_ = Where::trim;
            trim_has_piece_ = true;
        } else
            where_ = Where::top;
        break;
    case Call::end_trim:
        // No stack is needed: a trim loop opens only directly inside a surface.
        where_ = Where::surface;
        break;
    case Call::surface_vertex:
    case Call::curve_vertex:
        has_vertex_ = true;
        break;
    case Call::trim_piece:
        // A piece inside a curve is credited to that curve first; the loop gets its credit when
        // the curve ends.
        if (where_ == Where::trim_curve)
            trim_curve_has_piece_ = true;
        else
            trim_has_piece_ = true;
        break;
    case Call::surface_attribute:
    case Call::curve_attribute:
    case Call::other:
        break;
    }
}

} // namespace glurules
