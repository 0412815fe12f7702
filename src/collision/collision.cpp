#include "collision/collision.h"

#include <cmath>
#include <limits>

namespace collision {

polygon* polygon_init(void* block, int32_t vertex_count)
{
    auto* p = static_cast<polygon*>(block);
    p->vertex_count = vertex_count;
    p->radius = 0;
    vector* vertices = polygon_vertices(*p);
    for (int32_t i = 0; i < vertex_count; ++i)
        vertices[i] = make_vector(0, 0);
    return p;
}

void polygon_set_vertex(polygon& p, int32_t i, vector v)
{
    polygon_vertices(p)[i] = v;
    // The only square root of the module: the circle test compares squared distances.
    double distance = std::sqrt(v.x * v.x + v.y * v.y);
    // Written so that a NaN distance never becomes the radius.
    if (distance > p.radius)
        p.radius = distance;
}

const polygon* polygon_from_block(const void* block, size_t block_size)
{
    if (block_size < sizeof(polygon))
        return nullptr;
    const auto* p = static_cast<const polygon*>(block);
    if (p->vertex_count < 0 || static_cast<size_t>(p->vertex_count) > max_vertex_count)
        return nullptr;
    if (polygon_block_size(static_cast<size_t>(p->vertex_count)) != block_size)
        return nullptr;
    return p;
}

bool separate_by_axes(const body& p, const body& q, vector& m)
{
    const int32_t p_count = p.shape->vertex_count;
    const int32_t q_count = q.shape->vertex_count;
    const vector* p_vertices = polygon_vertices(*p.shape);
    const vector* q_vertices = polygon_vertices(*q.shape);
    if (p_count == 0)
        return false;

    // Edge i runs from the previous vertex to vertex i, so the closing edge comes first.
    vector previous = p_vertices[p_count - 1];
    for (int32_t i = 0; i < p_count; ++i) {
        const vector current = p_vertices[i];

        // The edge turned a quarter clockwise is its outward normal for counter-clockwise
        // winding. It stays unnormalised: its length is the edge's, and every quantity along
        // it below is scaled by that length, which saves a square root per edge.
        const vector edge = vector_sub(current, previous);
        const vector normal = make_vector(edge.y, -edge.x);
        const double edge_offset = vector_dot(current, normal);

        // The edge's supporting line along the normal, in world terms.
        const vector axis = vector_rotate_to(normal, p.rotation);
        const double p_extent = vector_dot(p.position, axis) + edge_offset;

        // Q's deepest point against the axis: its vertices are dotted with -axis taken into
        // Q's frame, which spares turning every vertex into the world. The maximum starts at
        // 0, so Q's position always counts as one of its points (and an empty Q is a point).
        const vector c_s = q.rotation;
        const vector towards_p = make_vector(-(axis.x * c_s.x + axis.y * c_s.y),
                                             -(axis.y * c_s.x - axis.x * c_s.y));
        double q_reach = 0;
        for (int32_t j = 0; j < q_count; ++j) {
            const double reach = vector_dot(q_vertices[j], towards_p);
            if (reach > q_reach)
                q_reach = reach;
        }

        // How far Q reaches beyond P's edge line, scaled by the axis length. Nothing reaching
        // beyond it separates them; a NaN overlap does not.
        const double overlap = p_extent + q_reach - vector_dot(q.position, axis);
        if (overlap <= 0)
            return true;

        // The push out along the axis: its length is the overlap in world units. The only
        // division of the test, and only for an axis that did not separate.
        const double scale = overlap / vector_dot(axis, axis);
        const vector candidate = make_vector(axis.x * scale, axis.y * scale);
        // An edge of length 0 (a repeated vertex) gives no push at all: treat the polygons
        // as apart rather than report an overlap without a direction.
        if (candidate.x == 0 && candidate.y == 0)
            return true;

        // Strictly shorter only: of equal candidates the earlier one stays, and a NaN never
        // replaces m.
        if (vector_dot(m, m) > vector_dot(candidate, candidate))
            m = candidate;

        previous = current;
    }
    return false;
}

collision_result collide(const body& a, const body& b)
{
    constexpr collision_result apart{false, {0, 0}};

    // Bounding circles first: they settle most far-apart pairs before any axis is built.
    // Circles that exactly touch go on to the axis test.
    const vector between = vector_sub(b.position, a.position);
    const double radii = a.shape->radius + b.shape->radius;
    if (vector_dot(between, between) > radii * radii)
        return apart;

    // m starts infinitely long so that the first finite candidate replaces it. It stays
    // infinite only when neither polygon has an edge: two empty polygons at one point.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    vector m = make_vector(infinity, infinity);

    // A's edges before B's: on equal lengths the push along A's normal wins.
    if (separate_by_axes(a, b, m) || separate_by_axes(b, a, m))
        return apart;

    // The push came from either polygon's normals; turn it to point from B towards A.
    if (vector_dot(m, between) > 0)
        m = make_vector(-m.x, -m.y);
    return {true, m};
}

} // namespace collision
