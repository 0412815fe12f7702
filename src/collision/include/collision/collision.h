#pragma once
// Convex polygon collision: a bounding-circle test, then the separating axis test over the
// edge normals of both polygons, yielding the minimum translation vector.
//
// Plain data and pure functions, with no Lua in them: the binding places polygons in Lua
// userdata blocks and builds bodies on the stack. A test allocates nothing and takes no
// square root.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace collision {

struct vector {
    double x;
    double y;
};

constexpr vector make_vector(double x, double y) { return {x, y}; }

constexpr double vector_dot(vector a, vector b) { return a.x * b.x + a.y * b.y; }

constexpr vector vector_sub(vector a, vector b) { return {a.x - b.x, a.y - b.y}; }

// a turned by b, as the complex product a·b; b = (cos θ, sin θ) turns by θ counter-clockwise.
constexpr vector vector_rotate_to(vector a, vector b)
{
    return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}

// The header of a polygon block; vertex_count vectors follow it directly in the same block,
// counter-clockwise, in the polygon's own frame. Never changed once built.
struct polygon {
    int32_t vertex_count;
    // Largest distance of a vertex from the polygon's origin: the bounding circle's radius.
    double radius;
};

// The vertices start at sizeof(polygon), which is a multiple of a vector's alignment, so any
// block aligned for a double (a Lua userdata block is) holds the whole record.
static_assert(sizeof(polygon) % alignof(vector) == 0);
static_assert(alignof(polygon) >= alignof(vector));

// The most vertices a block can be sized for without its size overflowing.
inline constexpr size_t max_vertex_count =
    std::min<size_t>(std::numeric_limits<int32_t>::max(),
                     (std::numeric_limits<size_t>::max() - sizeof(polygon)) / sizeof(vector));

// Bytes of a block of vertex_count vertices; vertex_count must not exceed max_vertex_count.
constexpr size_t polygon_block_size(size_t vertex_count)
{
    return sizeof(polygon) + vertex_count * sizeof(vector);
}

inline vector* polygon_vertices(polygon& p) { return reinterpret_cast<vector*>(&p + 1); }
inline const vector* polygon_vertices(const polygon& p)
{
    return reinterpret_cast<const vector*>(&p + 1);
}

// Starts a polygon of vertex_count vertices (all at the origin, radius 0) in block, which
// must hold polygon_block_size(vertex_count) bytes.
polygon* polygon_init(void* block, int32_t vertex_count);

// Stores vertex i and widens the bounding circle to reach it.
void polygon_set_vertex(polygon& p, int32_t i, vector v);

// The polygon in a block of block_size bytes, or null when the block is too short for its
// header or is not exactly the size that its vertex count needs: a block of the wrong
// size must never be read as a polygon.
const polygon* polygon_from_block(const void* block, size_t block_size);

// One side of a test: a polygon placed in the world. rotation is (cos θ, sin θ) and must
// have length 1; it is never normalised.
struct body {
    vector position;
    vector rotation;
    const polygon* shape;
};

// Tests the edge normals of p as separating axes against q. Returns true as soon as one
// separates them; otherwise keeps in m the shortest push of p's normals that is strictly
// shorter than m, and returns false.
bool separate_by_axes(const body& p, const body& q, vector& m);

struct collision_result {
    bool overlap;
    // The minimum translation vector, pointing from b towards a: moving a by it (or b by
    // its negation) makes the polygons touch. Meaningful only when overlap is true.
    vector mtv;
};

collision_result collide(const body& a, const body& b);

} // namespace collision
