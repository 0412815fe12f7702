// glu_order_search [--check] nurbs|tess [max_length]
//
// Runs every call sequence up to max_length over a small alphabet of GLU calls (valid data,
// any order) against the real libGLU on a real context, one child process per call, and
// prints each sequence whose last call kills the process (or hangs it). Sequences whose prefix
// already died are not extended. With --check, each sequence is also put to the binding's rules
// (glu_rules.h; for the tessellator, the refusal of a vertex that is not finite): the run fails
// if a sequence the rules accept dies, it lists the refused calls that GLU took without
// reporting an error (GLU reports some misplaced NURBS calls only at the end of the surface),
// and it extends only the sequences the rules accept, since a refused call never reaches GLU.
//
// The children inherit the context by fork: LP_NUM_THREADS=0 keeps Mesa's rasteriser in the
// calling thread, and nothing is flushed to the X server, so they never share its connection.
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <GL/glu.h>
#include <GLFW/glfw3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gl/glu_rules.h"

namespace {

// --- NURBS: a bicubic patch, a cubic curve, a trim curve and a trim polyline ---

GLfloat knots8[] = {0, 0, 0, 0, 1, 1, 1, 1};
GLfloat patch[4][4][3];
GLfloat curve[4][3] = {{-1, -1, 0}, {-0.5f, 1, 0}, {0.5f, -1, 0}, {1, 1, 0}};
GLfloat trim_curve[4][2] = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.2f}};
GLfloat trim_pwl[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

GLUnurbs* nurbs = nullptr;

// Set by GLU's error callbacks in a child: the call was an error GLU survived.
bool glu_error = false;
void GLAPIENTRY on_nurbs_error(GLenum)
{
    glu_error = true;
}
void GLAPIENTRY on_tess_error(GLenum)
{
    glu_error = true;
}

// One call of the alphabet: its name, what the rules see of it (none for the tessellator,
// whose only rule is on values), and the call itself.
struct Op {
    const char* name;
    glurules::Call call;
    void (*run)();
    bool refused_by_value = false;
};

GLfloat colours[4][4][4];
GLfloat curve_colours[4][4];

const Op nurbs_ops[] = {
    {"BeginSurface", glurules::Call::begin_surface, [] { gluBeginSurface(nurbs); }},
    {"EndSurface", glurules::Call::end_surface, [] { gluEndSurface(nurbs); }},
    {"BeginCurve", glurules::Call::begin_curve, [] { gluBeginCurve(nurbs); }},
    {"EndCurve", glurules::Call::end_curve, [] { gluEndCurve(nurbs); }},
    {"BeginTrim", glurules::Call::begin_trim, [] { gluBeginTrim(nurbs); }},
    {"EndTrim", glurules::Call::end_trim, [] { gluEndTrim(nurbs); }},
    {"NurbsSurface", glurules::surface_call(GL_MAP2_VERTEX_3),
     [] { gluNurbsSurface(nurbs, 8, knots8, 8, knots8, 4 * 3, 3, &patch[0][0][0], 4, 4, GL_MAP2_VERTEX_3); }},
    {"NurbsSurfaceColour", glurules::surface_call(GL_MAP2_COLOR_4),
     [] { gluNurbsSurface(nurbs, 8, knots8, 8, knots8, 4 * 4, 4, &colours[0][0][0], 4, 4, GL_MAP2_COLOR_4); }},
    {"NurbsCurve", glurules::curve_call(GL_MAP1_VERTEX_3), [] { gluNurbsCurve(nurbs, 8, knots8, 3, &curve[0][0], 4, GL_MAP1_VERTEX_3); }},
    {"NurbsCurveColour", glurules::curve_call(GL_MAP1_COLOR_4),
     [] { gluNurbsCurve(nurbs, 8, knots8, 4, &curve_colours[0][0], 4, GL_MAP1_COLOR_4); }},
    {"NurbsCurveTrim", glurules::curve_call(GLU_MAP1_TRIM_2),
     [] { gluNurbsCurve(nurbs, 8, knots8, 2, &trim_curve[0][0], 4, GLU_MAP1_TRIM_2); }},
    {"PwlCurve", glurules::pwl_call(GLU_MAP1_TRIM_2), [] { gluPwlCurve(nurbs, 5, &trim_pwl[0][0], 2, GLU_MAP1_TRIM_2); }},
    {"Delete", glurules::Call::other, [] { gluDeleteNurbsRenderer(nurbs); }},
};

// --- tessellator: a square, with a point that is not finite ---

GLdouble square[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
GLdouble nan_point[3] = {NAN, 32, 0.0078};
GLdouble huge_point[3] = {1e300, -1e300, 0};
GLUtesselator* tess = nullptr;

const Op tess_ops[] = {
    {"TessBeginPolygon", glurules::Call::other, [] { gluTessBeginPolygon(tess, nullptr); }},
    {"TessBeginContour", glurules::Call::other, [] { gluTessBeginContour(tess); }},
    {"TessVertexA", glurules::Call::other, [] { gluTessVertex(tess, square[0], square[0]); }},
    {"TessVertexB", glurules::Call::other, [] { gluTessVertex(tess, square[1], square[1]); }},
    {"TessVertexHuge", glurules::Call::other, [] { gluTessVertex(tess, huge_point, huge_point); }},
    {"TessVertexNaN", glurules::Call::other, [] { gluTessVertex(tess, nan_point, nan_point); }, true},
    {"TessEndContour", glurules::Call::other, [] { gluTessEndContour(tess); }},
    {"TessEndPolygon", glurules::Call::other, [] { gluTessEndPolygon(tess); }},
    {"BeginPolygon", glurules::Call::other, [] { gluBeginPolygon(tess); }},
    {"NextContour", glurules::Call::other, [] { gluNextContour(tess, GLU_UNKNOWN); }},
    {"EndPolygon", glurules::Call::other, [] { gluEndPolygon(tess); }},
    {"BoundaryOnly", glurules::Call::other, [] { gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_TRUE); }},
    {"Delete", glurules::Call::other, [] { gluDeleteTess(tess); }},
};

const Op* ops = nullptr;
size_t op_count = 0;
bool check = false;
int max_length = 5;
// Shared by every process of the search (they run one at a time).
struct Counters {
    long runs, deaths, missed, over_refused; // over_refused: refused, yet GLU saw no error
};
Counters* counters = nullptr;
std::vector<int> sequence;

std::string describe(const std::vector<int>& seq)
{
    std::string text;
    for (int i : seq)
        text += std::string(text.empty() ? "" : ", ") + ops[i].name;
    return text;
}

// What the rules say of the whole sequence: null when they accept every call of it.
const char* refusal(const std::vector<int>& seq)
{
    glurules::Nurbs object;
    for (int i : seq) {
        if (ops[i].refused_by_value)
            return "not finite";
        if (const char* why = object.check(ops[i].call))
            return why;
        object.apply(ops[i].call);
    }
    return nullptr;
}

// Runs op in a child that continues the search from there; returns whether the child lived.
bool run_child(int op)
{
    sequence.push_back(op);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(5);
        ops[op].run();
        _exit(glu_error ? 3 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ++counters->runs;
    const bool lived = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
    const bool glu_accepted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const char* why = check ? refusal(sequence) : nullptr;
    if (!lived) {
        ++counters->deaths;
        if (check && !why) {
            ++counters->missed;
            std::printf("ACCEPTED BUT DIES (%s): %s\n", WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit",
                        describe(sequence).c_str());
        } else if (!check)
            std::printf("dies (%s): %s\n", WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit",
                        describe(sequence).c_str());
    } else if (why && glu_accepted) {
        // GLU took it without an error: the rules refuse something valid.
        ++counters->over_refused;
        std::printf("refused although GLU took it (%s): %s\n", why, describe(sequence).c_str());
    }
    sequence.pop_back();
    return lived;
}

// Explores every extension of the current sequence; this process has run all of it.
void explore(int depth)
{
    if (depth == max_length)
        return;
    for (size_t op = 0; op < op_count; ++op) {
        if (!run_child(static_cast<int>(op)))
            continue;
        // A refused call never reaches GLU through the binding: extending the sequence past it
        // tells nothing. Delete ends an object.
        sequence.push_back(static_cast<int>(op));
        const bool extend = std::strcmp(ops[op].name, "Delete") != 0 && !(check && refusal(sequence));
        if (extend) {
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                ops[op].run();
                explore(depth + 1);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
        }
        sequence.pop_back();
    }
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--check") == 0) {
        check = true;
        ++arg;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: %s [--check] nurbs|tess [max_length]\n", argv[0]);
        return 2;
    }
    const bool is_nurbs = std::strcmp(argv[arg], "nurbs") == 0;
    ops = is_nurbs ? nurbs_ops : tess_ops;
    op_count = is_nurbs ? std::size(nurbs_ops) : std::size(tess_ops);
    if (arg + 1 < argc)
        max_length = std::atoi(argv[arg + 1]);
    setenv("LP_NUM_THREADS", "0", 1);

    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "glu orders", nullptr, nullptr);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v) {
            patch[u][v][0] = 2.0f * (u - 1.5f);
            patch[u][v][1] = 2.0f * (v - 1.5f);
            patch[u][v][2] = (u == 1 || u == 2) && (v == 1 || v == 2) ? 3.0f : -3.0f;
        }
    nurbs = gluNewNurbsRenderer();
    tess = gluNewTess();
    gluNurbsCallback(nurbs, GLU_ERROR, reinterpret_cast<_GLUfuncptr>(on_nurbs_error));
    gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(on_tess_error));

    void* shared = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return 1;
    counters = new (shared) Counters{};
    explore(0);
    std::printf("%s, sequences up to %d calls: %ld run, %ld died", argv[arg], max_length, counters->runs, counters->deaths);
    if (check)
        std::printf(", %ld accepted by the rules but died, %ld refused by the rules but taken by GLU without an error", counters->missed,
                    counters->over_refused);
    std::printf("\n");
    return check && counters->missed ? 1 : 0;
}
