// The collision core without Lua: polygon records, the separating axis test and the
// minimum translation vector.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "collision/collision.h"

namespace {

using collision::body;
using collision::polygon;
using collision::vector;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const double sqrt_half = std::sqrt(0.5);

// A polygon in a block of its own, built the way the binding builds one in a userdata.
class shape {
public:
    shape(std::initializer_list<vector> vertices)
        : storage_(collision::polygon_block_size(vertices.size()) / sizeof(double))
    {
        polygon* p = collision::polygon_init(storage_.data(), static_cast<int32_t>(vertices.size()));
        int32_t i = 0;
        for (vector v : vertices)
            collision::polygon_set_vertex(*p, i++, v);
    }
    const polygon* get() const { return reinterpret_cast<const polygon*>(storage_.data()); }
    const void* block() const { return storage_.data(); }
    size_t block_size() const { return storage_.size() * sizeof(double); }

private:
    std::vector<double> storage_; // doubles keep the block aligned as a userdata's is
};

// Counter-clockwise square of side 2 about the origin, starting at corner `first`.
shape square(int first = 0)
{
    const vector corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto at = [&](int k) { return corners[(first + k) % 4]; };
    return shape{at(0), at(1), at(2), at(3)};
}

const shape square_shape = square();
const shape small_square{{-0.25, -0.25}, {0.25, -0.25}, {0.25, 0.25}, {-0.25, 0.25}};
const shape unit_triangle{{0, 0}, {1, 0}, {0, 1}};
const vector no_turn{1, 0};
const vector quarter_turn{0, 1};

body place(const shape& s, vector position, vector rotation = no_turn)
{
    return {position, rotation, s.get()};
}

TEST(collision_vector, rotate_to_is_the_complex_product)
{
    struct rotation_case {
        vector a, b, expected;
    };
    const rotation_case cases[] = {
        {{3, 4}, no_turn, {3, 4}},
        {{1, 0}, quarter_turn, {0, 1}},  // a quarter turn counter-clockwise
        {{0, 1}, quarter_turn, {-1, 0}},
        {{3, 4}, {0, -1}, {4, -3}},      // a quarter turn clockwise
        {{2, 3}, {5, 7}, {-11, 29}},     // not normalised: lengths multiply
    };
    for (const rotation_case& c : cases) {
        const vector r = collision::vector_rotate_to(c.a, c.b);
        EXPECT_EQ(r.x, c.expected.x) << c.a.x << "," << c.a.y << " by " << c.b.x << "," << c.b.y;
        EXPECT_EQ(r.y, c.expected.y) << c.a.x << "," << c.a.y << " by " << c.b.x << "," << c.b.y;
    }
}

TEST(collision_polygon, keeps_vertices_in_order_and_the_farthest_distance_as_radius)
{
    const shape s{{3, 4}, {-1, 0}, {0, -6}, {2, 2}};
    ASSERT_EQ(s.get()->vertex_count, 4);
    EXPECT_EQ(s.get()->radius, 6);
    const vector* v = collision::polygon_vertices(*s.get());
    EXPECT_EQ(v[0].x, 3);
    EXPECT_EQ(v[0].y, 4);
    EXPECT_EQ(v[3].x, 2);
    EXPECT_EQ(v[3].y, 2);
}

TEST(collision_polygon, radius_ignores_nan_and_is_zero_without_vertices)
{
    struct radius_case {
        const char* name;
        shape s;
        double radius;
    };
    const radius_case cases[] = {
        {"empty", shape{}, 0},
        {"origin only", shape{{0, 0}}, 0},
        {"nan first", shape{{nan, 0}, {3, 4}}, 5},
        {"nan last", shape{{3, 4}, {0, nan}}, 5},
        {"nan only", shape{{nan, nan}}, 0},
        {"infinite", shape{{inf, 0}, {1, 0}}, inf},
    };
    for (const radius_case& c : cases)
        EXPECT_EQ(c.s.get()->radius, c.radius) << c.name;
}

TEST(collision_polygon, block_is_accepted_only_at_exactly_its_size)
{
    const shape s{{0, 0}, {1, 0}, {0, 1}};
    const size_t exact = s.block_size();
    ASSERT_EQ(exact, sizeof(polygon) + 3 * sizeof(vector));
    EXPECT_EQ(collision::polygon_from_block(s.block(), exact), s.get());

    const size_t wrong_sizes[] = {0, 1, sizeof(polygon) - 1, sizeof(polygon), exact - 1,
                                  exact - sizeof(vector), exact + sizeof(vector)};
    for (size_t size : wrong_sizes)
        EXPECT_EQ(collision::polygon_from_block(s.block(), size), nullptr) << size;

    // A forged header: a negative or huge count must not pass for a fitting one.
    alignas(polygon) unsigned char forged[sizeof(polygon) + 2 * sizeof(vector)] = {};
    const int32_t counts[] = {-1, -2147483647 - 1, 2147483647, 1, 3};
    for (int32_t count : counts) {
        std::memcpy(forged, &count, sizeof count);
        EXPECT_EQ(collision::polygon_from_block(forged, sizeof forged), nullptr) << count;
    }
    const int32_t fitting = 2;
    std::memcpy(forged, &fitting, sizeof fitting);
    EXPECT_NE(collision::polygon_from_block(forged, sizeof forged), nullptr);
}

// Overlapping placements with their expected push of A out of B.
struct overlap_case {
    const char* name;
    const shape& a;
    vector a_position, a_rotation;
    const shape& b;
    vector b_position, b_rotation;
    vector mtv;
};

void PrintTo(const overlap_case& c, std::ostream* os) { *os << c.name; }

const overlap_case overlap_cases[] = {
    {"squares side by side", square_shape, {0, 0}, no_turn, square_shape, {1.5, 0}, no_turn, {-0.5, 0}},
    {"squares offset", square_shape, {0, 0}, no_turn, square_shape, {0.5, 1.8}, no_turn, {0, -0.2}},
    {"square against a corner", square_shape, {0, 0}, no_turn, square_shape, {2.3, 0},
     {sqrt_half, sqrt_half}, {-(std::sqrt(2.0) - 1.3), 0}},
    // The push runs along the first triangle's long edge, turned towards the first body.
    {"triangles", unit_triangle, {0, 0}, no_turn, unit_triangle, {0.2, 0.2}, no_turn, {-0.3, -0.3}},
    // The triangle turned a quarter counter-clockwise fills x in [-1, 0], y in [0, 1]; the
    // square of side 0.5 reaches in across its long edge (-1, 1). Unturned, or turned the
    // other way, the triangle misses the square altogether (see below).
    {"turned triangle", unit_triangle, {0, 0}, quarter_turn, small_square, {-0.375, 0.5}, no_turn, {0.3125, -0.3125}},
};

class collision_overlap : public testing::TestWithParam<overlap_case> {};

TEST_P(collision_overlap, gives_the_push_from_b_towards_a)
{
    const overlap_case& c = GetParam();
    const body a = place(c.a, c.a_position, c.a_rotation);
    const body b = place(c.b, c.b_position, c.b_rotation);
    const collision::collision_result r = collision::collide(a, b);
    ASSERT_TRUE(r.overlap);
    EXPECT_NEAR(r.mtv.x, c.mtv.x, 1e-12);
    EXPECT_NEAR(r.mtv.y, c.mtv.y, 1e-12);
}

TEST_P(collision_overlap, swapping_the_bodies_negates_the_push)
{
    const overlap_case& c = GetParam();
    const body a = place(c.a, c.a_position, c.a_rotation);
    const body b = place(c.b, c.b_position, c.b_rotation);
    const collision::collision_result r = collision::collide(b, a);
    ASSERT_TRUE(r.overlap);
    EXPECT_NEAR(r.mtv.x, -c.mtv.x, 1e-12);
    EXPECT_NEAR(r.mtv.y, -c.mtv.y, 1e-12);
}

TEST_P(collision_overlap, moving_a_by_the_push_makes_them_just_touch)
{
    const overlap_case& c = GetParam();
    const body b = place(c.b, c.b_position, c.b_rotation);
    const vector m = collision::collide(place(c.a, c.a_position, c.a_rotation), b).mtv;
    auto moved_by = [&](double share) {
        const vector p{c.a_position.x + m.x * share, c.a_position.y + m.y * share};
        return collision::collide(place(c.a, p, c.a_rotation), b).overlap;
    };
    EXPECT_TRUE(moved_by(0.99));
    EXPECT_FALSE(moved_by(1.01));
}

INSTANTIATE_TEST_SUITE_P(cases, collision_overlap, testing::ValuesIn(overlap_cases));

TEST(collision_apart, separated_placements_give_false_both_ways)
{
    struct apart_case {
        const char* name;
        const shape& a;
        vector a_position, a_rotation;
        const shape& b;
        vector b_position, b_rotation;
    };
    const apart_case cases[] = {
        {"far apart", square_shape, {0, 0}, no_turn, square_shape, {10, -7}, no_turn},
        {"touching along an edge", square_shape, {0, 0}, no_turn, square_shape, {2, 0}, no_turn},
        {"corner short of the edge", square_shape, {0, 0}, no_turn, square_shape, {2.5, 0},
         {sqrt_half, sqrt_half}},
        // The bounding circles overlap (2.766 < 2.828 apart); the axis test separates them.
        {"circles overlap only", square_shape, {0, 0}, no_turn, square_shape, {2.01, 1.9}, no_turn},
        {"triangle unturned", unit_triangle, {0, 0}, no_turn, small_square, {-0.375, 0.5}, no_turn},
        {"triangle turned clockwise", unit_triangle, {0, 0}, {0, -1}, small_square, {-0.375, 0.5}, no_turn},
    };
    for (const apart_case& c : cases) {
        const body a = place(c.a, c.a_position, c.a_rotation);
        const body b = place(c.b, c.b_position, c.b_rotation);
        EXPECT_FALSE(collision::collide(a, b).overlap) << c.name;
        EXPECT_FALSE(collision::collide(b, a).overlap) << c.name << " swapped";
    }
}

TEST(collision_degenerate, an_edge_of_length_zero_never_collides)
{
    const shape degenerate[] = {
        shape{{-1, -1}, {1, -1}, {1, -1}, {1, 1}, {-1, 1}}, // repeated in the middle
        shape{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}, // last repeats the first
        shape{{0.5, 0.5}},                                   // one vertex
    };
    const shape big{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    const vector positions[] = {{0, 0}, {0.5, 0.25}};
    for (const shape& d : degenerate) {
        for (vector at : positions) {
            EXPECT_FALSE(collision::collide(place(d, {0, 0}), place(big, at)).overlap);
            EXPECT_FALSE(collision::collide(place(big, at), place(d, {0, 0})).overlap);
            EXPECT_FALSE(collision::collide(place(d, {0, 0}), place(d, at)).overlap);
        }
    }
}

TEST(collision_degenerate, a_push_that_vanishes_in_doubles_counts_as_apart)
{
    // The squared length of the legs' axes overflows, so their pushes come out as exactly
    // (0, 0): no direction to push in, which the test answers as apart rather than as an
    // overlap with a zero push. The square lies well inside the triangle.
    const double leg = 1e155;
    const shape huge_triangle{{0, 0}, {leg, 0}, {0, leg}};
    EXPECT_FALSE(collision::collide(place(huge_triangle, {0, 0}), place(square_shape, {2, 2})).overlap);
    EXPECT_FALSE(collision::collide(place(square_shape, {2, 2}), place(huge_triangle, {0, 0})).overlap);
}

TEST(collision_degenerate, an_empty_polygon_collides_as_a_point)
{
    const shape empty{};
    struct point_case {
        const char* name;
        vector point;
        bool overlap;
        vector mtv;
    };
    const point_case cases[] = {
        {"inside, nearest the right edge", {0.75, 0.5}, true, {0.25, 0}},
        {"inside, nearest the bottom edge", {0.5, -0.875}, true, {0, -0.125}},
        {"on the edge", {1, 0}, false, {}},
        // Within the bounding circle (radius sqrt 2) but outside the square.
        {"outside the square", {1.1, 0.5}, false, {}},
    };
    for (const point_case& c : cases) {
        const collision::collision_result r = collision::collide(place(empty, c.point), place(square_shape, {0, 0}));
        EXPECT_EQ(r.overlap, c.overlap) << c.name;
        if (c.overlap) {
            EXPECT_EQ(r.mtv.x, c.mtv.x) << c.name;
            EXPECT_EQ(r.mtv.y, c.mtv.y) << c.name;
        }
    }
}

TEST(collision_degenerate, two_empty_polygons_meet_only_at_one_point_with_an_infinite_push)
{
    const shape empty{};
    const collision::collision_result same = collision::collide(place(empty, {3, -2}), place(empty, {3, -2}));
    ASSERT_TRUE(same.overlap);
    EXPECT_EQ(same.mtv.x, inf);
    EXPECT_EQ(same.mtv.y, inf);
    EXPECT_FALSE(collision::collide(place(empty, {3, -2}), place(empty, {3, -1.9})).overlap);
}

// Squares of side 2 at (0, 0) and (1.5, 1.5) overlap by 0.5 along four normals: A's right and
// top edges, B's left and bottom edges. Only the order of the edges picks the push.
TEST(collision_ties, the_earlier_candidate_of_equal_length_stays)
{
    struct tie_case {
        const char* name;
        int a_first, b_first;
        vector mtv;
    };
    // Turned towards A, a push along A's right edge or B's left edge ends as (-0.5, 0); one
    // along A's top edge or B's bottom edge as (0, -0.5). Each case puts B's first tied edge
    // on the other side from A's, so A's edges must come first.
    const tie_case cases[] = {
        {"A: left, bottom, right, top; B: bottom first", 0, 1, {-0.5, 0}},
        {"A: right first; B: bottom first", 2, 1, {-0.5, 0}},
        {"A: top (the closing edge) first; B: left first", 3, 0, {0, -0.5}},
        {"A: bottom, right, top, left; B: bottom first", 1, 1, {-0.5, 0}},
    };
    for (const tie_case& c : cases) {
        const shape a = square(c.a_first);
        const shape b = square(c.b_first);
        const collision::collision_result r = collision::collide(place(a, {0, 0}), place(b, {1.5, 1.5}));
        ASSERT_TRUE(r.overlap) << c.name;
        EXPECT_EQ(r.mtv.x, c.mtv.x) << c.name;
        EXPECT_EQ(r.mtv.y, c.mtv.y) << c.name;
    }
}

TEST(collision_separate_by_axes, keeps_m_unless_strictly_shorter)
{
    const body a = place(square_shape, {0, 0});
    const body b = place(square_shape, {1.5, 0});
    struct m_case {
        const char* name;
        vector start, expected;
    };
    const m_case cases[] = {
        {"infinite start takes the shortest", {inf, inf}, {0.5, 0}},
        {"equal length stays", {0, -0.5}, {0, -0.5}},
        {"shorter stays", {0.1, 0}, {0.1, 0}},
        {"longer is replaced", {0, 0.6}, {0.5, 0}},
        {"nan is never replaced", {nan, 0}, {nan, 0}},
    };
    for (const m_case& c : cases) {
        vector m = c.start;
        EXPECT_FALSE(collision::separate_by_axes(a, b, m)) << c.name;
        EXPECT_EQ(std::isnan(m.x), std::isnan(c.expected.x)) << c.name;
        if (!std::isnan(c.expected.x)) {
            EXPECT_EQ(m.x, c.expected.x) << c.name;
        }
        EXPECT_EQ(m.y, c.expected.y) << c.name;
    }
    vector m{inf, inf};
    EXPECT_TRUE(collision::separate_by_axes(a, place(square_shape, {2, 0}), m));
}

TEST(collision_nan, a_nan_never_wins_a_comparison)
{
    struct nan_case {
        const char* name;
        vector a_position, a_rotation, b_position;
        bool overlap;
        vector mtv;
    };
    const nan_case cases[] = {
        // Far apart, but every comparison with the NaN fails: the circle test passes, no
        // overlap separates, no candidate replaces m, and m is never turned.
        {"nan position", {nan, 0}, no_turn, {100, 0}, true, {inf, inf}},
        // A's axes are all NaN. Its vertices dotted with any direction are NaN too, so its
        // reach against B's axes stays 0 and A counts as the point at its position.
        {"nan rotation, position inside B", {0, 0}, {nan, 0}, {0.5, 0}, true, {-0.5, 0}},
        {"nan rotation, position outside B", {0, 0}, {nan, 0}, {1.5, 0}, false, {}},
        // An infinite distance is a number, and beyond any radii.
        {"infinite position", {-inf, 0}, no_turn, {0, 0}, false, {}},
    };
    for (const nan_case& c : cases) {
        const collision::collision_result r =
            collision::collide(place(square_shape, c.a_position, c.a_rotation), place(square_shape, c.b_position));
        EXPECT_EQ(r.overlap, c.overlap) << c.name;
        if (c.overlap) {
            EXPECT_EQ(r.mtv.x, c.mtv.x) << c.name;
            EXPECT_EQ(r.mtv.y, c.mtv.y) << c.name;
        }
    }
}

TEST(collision_nan, a_nan_vertex_does_not_separate)
{
    // The NaN vertex spoils the two edges that meet at it and every reach that includes it,
    // but never separates: the remaining edges decide.
    const shape spoiled{{-1, -1}, {1, -1}, {1, 1}, {nan, nan}, {-1, 1}};
    const collision::collision_result r =
        collision::collide(place(spoiled, {0, 0}), place(square_shape, {1.5, 0}));
    ASSERT_TRUE(r.overlap);
    EXPECT_EQ(r.mtv.x, -0.5);
    EXPECT_EQ(r.mtv.y, 0);
    EXPECT_FALSE(collision::collide(place(spoiled, {0, 0}), place(square_shape, {2.5, 0})).overlap);
}

} // namespace
