// Per-call cost of the gl wrappers, as ratios against a baseline measured in the same run.
//
// The baseline binds the same Lua names to C functions that make exactly the argument checks
// of the wrapper (luaL_checknumber per number, the pointer check) and nothing else. The real
// side is the wrapper that the gl module uses, bound two ways:
//   - over a no-op entry point of the same prototype (a function that does nothing, and that
//     the compiler may neither inline, clone nor analyse, so the wrapper's conversions stay):
//     the cost of the conversions and the native call alone, held to <= 1.1x;
//   - over OpenGL itself, inside glBegin/glEnd on a real context (Mesa llvmpipe, needs
//     DISPLAY; rasterizer discard on, so drawing stays out of the figure): the wrapper plus
//     OpenGL's own per-vertex work, for information.
// Rounds alternate between the two states and the median ratio is reported.
//
// The draw-call rows measure the check that refuses an enabled client array without a pointer:
// the real side is the wrapper with that check (the gl module's guard), the baseline the same
// wrapper without it, both over the same entry point (a no-op, or OpenGL itself drawing four
// points with the vertex array enabled). The client arrays are set up through the gl module.
#include <cstdio>
#include <cstdlib>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <lua.hpp>

#include "common/pointer_check.h"
#include "gl_guards.h"
#include "gl/gl_module.h"
#include "native_call.h"
#include "lua_loop.h"
#include "memarray/memarray_module.h"

namespace {

// --- no-op entry points, with OpenGL's prototypes ------------------------------------------

__attribute__((noipa)) void noop_vertex3f(GLfloat, GLfloat, GLfloat)
{
    asm volatile("");
}

__attribute__((noipa)) void noop_color4ub(GLubyte, GLubyte, GLubyte, GLubyte)
{
    asm volatile("");
}

__attribute__((noipa)) void noop_vertex3fv(const GLfloat*)
{
    asm volatile("");
}

// Entry points for the draw rows: the checked pair gets the module's check in a guard of its
// own, the unchecked pair none. The GL ones forward to OpenGL.
__attribute__((noipa)) void noop_draw_arrays_checked(GLenum, GLint, GLsizei)
{
    asm volatile("");
}
__attribute__((noipa)) void noop_draw_arrays(GLenum, GLint, GLsizei)
{
    asm volatile("");
}
__attribute__((noipa)) void gl_draw_arrays_checked(GLenum mode, GLint first, GLsizei count)
{
    glDrawArrays(mode, first, count);
}
__attribute__((noipa)) void gl_draw_arrays(GLenum mode, GLint first, GLsizei count)
{
    glDrawArrays(mode, first, count);
}
__attribute__((noipa)) void noop_array_element_checked(GLint)
{
    asm volatile("");
}
__attribute__((noipa)) void noop_array_element(GLint)
{
    asm volatile("");
}

} // namespace

namespace glbind {
template <> struct guard<&noop_draw_arrays_checked> : guard<&glDrawArrays> {};
template <> struct guard<&gl_draw_arrays_checked> : guard<&glDrawArrays> {};
template <> struct guard<&noop_array_element_checked> : guard<&glArrayElement> {};
} // namespace glbind

namespace {

// --- baseline: the checks alone --------------------------------------------------------------

int check_3_numbers(lua_State* L)
{
    for (int i = 3; i >= 1; --i)
        luaL_checknumber(L, i);
    return 0;
}

int check_4_numbers(lua_State* L)
{
    for (int i = 4; i >= 1; --i)
        luaL_checknumber(L, i);
    return 0;
}

int check_pointer(lua_State* L)
{
    binding::checkpointer(L, 1);
    return 0;
}

lua_State* new_state()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_memarray);
    lua_call(L, 0, 0);
    lua_register(L, "empty_call", bench::empty_call);
    return L;
}

// The names the cases use: glVertex3f, glColor4ub, glVertex3fv, glBegin, glEnd.
void bind(lua_State* L, lua_CFunction vertex3f, lua_CFunction color4ub, lua_CFunction vertex3fv,
          lua_CFunction begin, lua_CFunction end)
{
    lua_register(L, "glVertex3f", vertex3f);
    lua_register(L, "glColor4ub", color4ub);
    lua_register(L, "glVertex3fv", vertex3fv);
    lua_register(L, "glBegin", begin);
    lua_register(L, "glEnd", end);
}

lua_State* new_baseline_state()
{
    lua_State* L = new_state();
    bind(L, check_3_numbers, check_4_numbers, check_pointer, bench::empty_call, bench::empty_call);
    return L;
}

lua_State* new_noop_state()
{
    lua_State* L = new_state();
    bind(L, glbind::binding<&noop_vertex3f>::call, glbind::binding<&noop_color4ub>::call,
         glbind::binding<&noop_vertex3fv>::call, bench::empty_call, bench::empty_call);
    return L;
}

// The gl module's own functions.
lua_State* new_gl_state()
{
    lua_State* L = new_state();
    lua_pushcfunction(L, luaopen_gl);
    lua_call(L, 0, 1);
    for (const char* name : {"glVertex3f", "glColor4ub", "glVertex3fv", "glBegin", "glEnd"}) {
        lua_getfield(L, -1, name);
        lua_setglobal(L, name);
    }
    lua_pop(L, 1);
    return L;
}

// A state with the gl module (for the client array set-up) whose glDrawArrays and
// glArrayElement are the given wrappers.
lua_State* new_draw_state(lua_CFunction draw_arrays, lua_CFunction array_element)
{
    lua_State* L = new_gl_state();
    lua_pushcfunction(L, luaopen_gl);
    lua_call(L, 0, 1);
    lua_setglobal(L, "gl");
    lua_register(L, "glDrawArrays", draw_arrays);
    lua_register(L, "glArrayElement", array_element);
    return L;
}

// --- cases ---------------------------------------------------------------------------------

enum class Real { noop, gl, draw_noop, draw_gl };

struct Case {
    const char* name;
    const char* target;
    Real real;
    const char* source; // a chunk returning function(n) that runs the operation n times
};

#define IN_BEGIN_END(body) \
    "local glBegin, glEnd = glBegin, glEnd " \
    "return function(n) glBegin(0) " body " glEnd() end"

// One vertex, written before it is read (garbage floats may be denormals or NaNs, slow to
// convert) and held by a global so that its memory outlives the chunk.
#define VERTEX_SETUP \
    "local a = memarray('float', 3) a[0], a[1], a[2] = 1, 2, 3 vertex = a local p = a:ptr() "

// Vertex and colour arrays enabled, with pointers; the memory is written first and stays
// referenced by a global.
#define DRAW_SETUP \
    "local v, c = memarray('float', 8), memarray('GLubyte', 16) " \
    "for i = 0, 7 do v[i] = i * 0.25 end for i = 0, 15 do c[i] = 255 end " \
    "gl.glEnableClientState(gl.GL_VERTEX_ARRAY) gl.glEnableClientState(gl.GL_COLOR_ARRAY) " \
    "gl.glVertexPointer(2, gl.GL_FLOAT, 0, v:ptr()) gl.glColorPointer(4, gl.GL_UNSIGNED_BYTE, 0, c:ptr()) " \
    "keep = { v, c } "

const Case cases[] = {
    {"empty Lua-to-C call (reference)", "", Real::noop,
     "local f = empty_call return function(n) for i = 1, n do f() end end"},
    {"glVertex3f, no-op entry point", "<= 1.1", Real::noop,
     "local f = glVertex3f return function(n) for i = 1, n do f(1, 2, 3) end end"},
    {"glColor4ub, no-op entry point", "<= 1.1", Real::noop,
     "local f = glColor4ub return function(n) for i = 1, n do f(255, 128, 0, 255) end end"},
    {"glVertex3fv(ptr), no-op entry point", "<= 1.1", Real::noop,
     VERTEX_SETUP "local f = glVertex3fv return function(n) for i = 1, n do f(p) end end"},
    {"glVertex3f in glBegin/glEnd (GL)", "", Real::gl,
     "local f = glVertex3f " IN_BEGIN_END("for i = 1, n do f(1, 2, 3) end")},
    {"glColor4ub in glBegin/glEnd (GL)", "", Real::gl,
     "local f = glColor4ub " IN_BEGIN_END("for i = 1, n do f(255, 128, 0, 255) end")},
    {"glVertex3fv(ptr) in glBegin/glEnd (GL)", "", Real::gl,
     VERTEX_SETUP "local f = glVertex3fv " IN_BEGIN_END("for i = 1, n do f(p) end")},
    {"glDrawArrays check, no-op entry point", "", Real::draw_noop, DRAW_SETUP "local f = glDrawArrays "
     "return function(n) for i = 1, n do f(0, 0, 4) end end"},
    {"glArrayElement check, no-op entry point", "", Real::draw_noop, DRAW_SETUP "local f = glArrayElement "
     "return function(n) for i = 1, n do f(1) end end"},
    {"glDrawArrays(GL_POINTS, 0, 4) check (GL)", "", Real::draw_gl, DRAW_SETUP "local f = glDrawArrays "
     "return function(n) for i = 1, n do f(0, 0, 4) end end"},
};

// A window with a legacy context made current, or null without a display.
GLFWwindow* open_context()
{
    if (!std::getenv("DISPLAY") || !glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "gl_bench", nullptr, nullptr);
    if (window) {
        glfwMakeContextCurrent(window);
        glEnable(0x8C89); // GL_RASTERIZER_DISCARD: vertices are processed, nothing is drawn
    }
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    GLFWwindow* window = open_context();

    bench::print_header();
    for (const Case& c : cases) {
        if ((c.real == Real::gl || c.real == Real::draw_gl) && !window) {
            std::printf("%-36s %12s\n", c.name, "(no display)");
            continue;
        }
        lua_State* real = nullptr;
        lua_State* baseline = nullptr;
        if (c.real == Real::draw_noop) {
            real = new_draw_state(glbind::binding<&noop_draw_arrays_checked>::call,
                                  glbind::binding<&noop_array_element_checked>::call);
            baseline = new_draw_state(glbind::binding<&noop_draw_arrays>::call, glbind::binding<&noop_array_element>::call);
        } else if (c.real == Real::draw_gl) {
            real = new_draw_state(glbind::binding<&gl_draw_arrays_checked>::call, glbind::binding<&noop_array_element>::call);
            baseline = new_draw_state(glbind::binding<&gl_draw_arrays>::call, glbind::binding<&noop_array_element>::call);
        } else {
            real = c.real == Real::gl ? new_gl_state() : new_noop_state();
            baseline = new_baseline_state();
        }
        bench::compare_loops(c.name, c.target, real, c.source, baseline, c.source, iterations, rounds);
        lua_close(real);
        lua_close(baseline);
    }
    if (window) {
        glfwDestroyWindow(window);
        glfwTerminate();
    }
    return 0;
}
