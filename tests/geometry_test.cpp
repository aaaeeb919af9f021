/*
 * Pins the numeric behaviour of the geometry helpers: normalising, the short-reading fast
 * distance, matrices and rotations, and segment tests against spheres, triangles and meshes. Exact
 * comparisons are used where the rounding or the bits themselves are the contract, and tolerances
 * where trigonometry or interpolation adds error. Points act as row vectors, so translation sits
 * in elements 12 to 14 and the left factor of a product acts first. The mesh tests build a body,
 * by helper or by hand, and pass it to SegmentCrossesMesh, whose two hits and normal depend on
 * triangle order as well as on distance.
 */
#include "geom/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/body_maker.h"
#include "support/test_support.h"
#include "world/body.h"

namespace {

using tb::Vec3f;
using tbtest::ExpectVecEq;
using tbtest::ExpectVecNear;

constexpr float kPi = 3.14159265358979f;

// The tolerance is absolute and applies per element; the index in the message is row * 4 + column.
void ExpectMatNear(const tb::Mat4& expected, const tb::Mat4& actual, float tolerance) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(expected.m[k], actual.m[k], tolerance) << "element " << k;
}

// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t BitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

TEST(NormalizeTest, DividesAndMultipliesByTheReciprocal) {
    ExpectVecEq({0.6f, 0.0f, 0.8f}, tb::Normalize({3, 0, 4}));
    ExpectVecEq({0, 0, 0}, tb::NormalizeOrZero({0, 0, 0}));
    // The two forms round differently: a quotient against a product with
    // the rounded reciprocal.
    Vec3f v{3, 0, 14};
    // 3 * 3 + 14 * 14 = 205. The vector must be one for which the two roundings differ; the
    // inequality below guards that, since otherwise the two equalities could not tell the forms
    // apart.
    float length = std::sqrt(205.0f);
    EXPECT_EQ(3.0f / length, tb::Normalize(v).x);
    EXPECT_EQ(3.0f * (1.0f / length), tb::NormalizeOrZero(v).x);
    EXPECT_NE(tb::Normalize(v).x, tb::NormalizeOrZero(v).x);
}

TEST(NormalizedCrossTest, OperandOrderAndParallelVectors) {
    struct Case {
        Vec3f a, b, expected;
    };
    // Swapping the operands flips the sign, and lengths drop out: (0, 0, 5) x (3, 0, 0) = (0, 15,
    // 0), which becomes (0, 1, 0). Parallel or zero operands must give zeros, not a division by
    // zero length.
    const std::vector<Case> cases = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 5}, {3, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) ExpectVecEq(c.expected, tb::NormalizedCross(c.a, c.b));
}

TEST(FastDistanceTest, OneNewtonStepReading) {
    // One unit apart reads short, with the bits of a single Newton step.
    float unit = tb::FastDistance({0, 0, 0}, {1, 0, 0});
    EXPECT_NEAR(0.99831f, unit, 0.00001f);
    // The tolerance above would let a slightly different approximation pass; the bit pattern does
    // not. Other tests rely on this short reading, such as the grazing sphere case.
    EXPECT_EQ(0x3F7F910Fu, BitsOf(unit));
    EXPECT_EQ(unit, tb::FastDistance({0, 0, 0}, {0, 0, -1}));
    EXPECT_EQ(unit, tb::FastRootOfSquare(1.0f));
    // Coincident points must read exactly zero, with no residue from the approximation.
    EXPECT_EQ(0.0f, tb::FastDistance({2, -3, 4}, {2, -3, 4}));
}

TEST(FastDistanceTest, NeverLongAndAtMostAboutPointTwoPercentShort) {
    // A fixed seed keeps a failure repeatable, and the index n in the message tells which pair
    // failed.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
    for (int n = 0; n < 20000; ++n) {
        Vec3f a{coord(rng), coord(rng), coord(rng)};
        Vec3f b{coord(rng), coord(rng), coord(rng)};
        // Differences are taken in double so that the reference adds no noticeable error of its
        // own to the ratio.
        double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
        double exact = std::sqrt(dx * dx + dy * dy + dz * dz);
        double ratio = tb::FastDistance(a, b) / exact;
        ASSERT_LE(ratio, 1.0 + 1e-6) << n;
        // The limit is 0.176 percent. The unit distance, at 0.99831, is already about 0.169
        // percent short, so there is little slack.
        ASSERT_GE(ratio, 1.0 - 0.00176) << n;
    }
}

TEST(TransformPointTest, ReadsThreeColumnsAndTheTranslationRow) {
    tb::Mat4 m = tb::TranslationMatrix({10, 20, 30});
    ExpectVecEq({11, 22, 33}, tb::TransformPoint({1, 2, 3}, m));
    // Elements 3, 7, 11 and 15 form the fourth column. Spoiling them must not change the result:
    // there is no divide by w, which would be zero here.
    m.m[3] = 5;
    m.m[7] = -7;
    m.m[11] = 9;
    m.m[15] = 0;
    ExpectVecEq({11, 22, 33}, tb::TransformPoint({1, 2, 3}, m));

    tb::Mat4 s = tb::ScalingMatrix(2);
    ExpectVecEq({2, 4, 6}, tb::TransformPoint({1, 2, 3}, s));
}

TEST(MatrixMultiplyTest, LeftFactorActsFirst) {
    tb::Mat4 t = tb::TranslationMatrix({1, 0, 0});
    tb::Mat4 r = tb::RotationAxis({0, 0, 1}, kPi / 2);
    // Move to (2, 0, 0), then a quarter turn: (0, 2, 0).
    ExpectVecNear({0, 2, 0}, tb::TransformPoint({1, 0, 0}, tb::MatrixMultiply(t, r)), 1e-6f);
    // Quarter turn to (0, 1, 0), then move: (1, 1, 0).
    ExpectVecNear({1, 1, 0}, tb::TransformPoint({1, 0, 0}, tb::MatrixMultiply(r, t)), 1e-6f);
    // The fourth column takes part as well.
    tb::Mat4 a = tb::IdentityMatrix();
    // Row 0 of a becomes (1, 0, 0, 2) and row 3 of b is (0, 0, 5, 1), so element 3 is 2 * 1 = 2
    // and element 2 is 2 * 5 = 10. A product that assumed a fixed fourth column would lose both.
    a.m[3] = 2;
    tb::Mat4 b = tb::TranslationMatrix({0, 0, 5});
    EXPECT_EQ(2.0f, tb::MatrixMultiply(a, b).m[3]);
    EXPECT_EQ(10.0f, tb::MatrixMultiply(a, b).m[2]);
}

TEST(RotationTest, QuarterTurnsSendAxesWhereExpected) {
    struct Case {
        tb::Mat4 m;
        Vec3f in, out;
    };
    const std::vector<Case> cases = {
        {tb::RotationAxis({0, 0, 1}, kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {tb::RotationAxis({1, 0, 0}, kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {tb::RotationAxis({0, 1, 0}, kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {tb::RotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {tb::RotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
    };
    // A tolerance is needed because the cosine of the rounded kPi / 2 is not exactly zero.
    for (const Case& c : cases) ExpectVecNear(c.out, tb::TransformPoint(c.in, c.m), 1e-6f);
}

TEST(RotationTest, AxisLengthAndSignOnlyChangeTheSense) {
    for (float angle : {0.3f, -1.2f, 2.9f}) {
        tb::Mat4 unit = tb::RotationAxis({0, 0, 1}, angle);
        // Length 2 normalises to exactly 1, so the matrices must agree bit for bit, not just
        // closely.
        tb::Mat4 longAxis = tb::RotationAxis({0, 0, 2}, angle);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(unit.m[k], longAxis.m[k]);
        ExpectMatNear(tb::RotationY(angle), tb::RotationAxis({0, 1, 0}, angle), 1e-6f);
        // Reversing both the axis and the angle cancels out, and the length 3 is normalised away.
        ExpectMatNear(tb::RotationY(angle), tb::RotationAxis({0, -3, 0}, -angle), 1e-6f);
        ExpectMatNear(tb::RotationX(angle), tb::RotationAxis({1, 0, 0}, angle), 1e-6f);
    }
}

TEST(RotationTest, ClosedFormOnASkewAxisKeepsLengthAndAxis) {
    Vec3f axis = tb::Normalize({1, 2, 3});
    tb::Mat4 m = tb::RotationAxis({1, 2, 3}, 1.0f);
    // Points on the axis are the ones a rotation leaves in place, which checks the skew axis
    // without a table of expected elements.
    ExpectVecNear(axis, tb::TransformPoint(axis, m), 1e-6f);
    Vec3f p{4, -1, 2};
    Vec3f q = tb::TransformPoint(p, m);
    EXPECT_NEAR(tb::Length(p), tb::Length(q), 1e-5f);
    // Counter-clockwise seen from the tip: the cross product of axis and p
    // points the way p moves.
    EXPECT_GT(tb::Dot(q - p, tb::Cross(axis, p)), 0.0f);
    EXPECT_EQ(1.0f, m.m[15]);
    EXPECT_EQ(0.0f, m.m[3]);
    EXPECT_EQ(0.0f, m.m[12]);
}

TEST(BodyToWorldTest, SumsTheAxesInOrderOntoThePosition) {
    tb::RigitBody body;
    body.position = {10, 20, 30};
    body.axisX = {0, 1, 0};
    body.axisY = {-1, 0, 0};
    body.axisZ = {0, 0, 1};
    // (10, 20, 30) + 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 1) = (8, 21, 33). The turned axes
    // expose a transposed reading, which would give (12, 19, 33).
    ExpectVecEq({8, 21, 33}, tb::BodyToWorld(body, {1, 2, 3}));
}

TEST(SegmentTouchesSphereTest, Cases) {
    struct Case {
        const char* name;
        Vec3f p0, p1, c;
        float r;
        bool expected;
    };
    // At distance 1 the fast reading is 0.998, so grazing counts, while 1.01 still reads above 1.
    // A start exactly on the sphere does not count, although the fast distance would read short
    // there too. Equal end points cover a segment without direction.
    const std::vector<Case> cases = {
        {"grazing counts through the short fast distance", {-5, 0, 0}, {5, 0, 0}, {0, 1, 0}, 1, true},
        {"passing just outside", {-5, 0, 0}, {5, 0, 0}, {0, 1.01f, 0}, 1, false},
        {"beyond the far end", {-5, 0, 0}, {5, 0, 0}, {7, 0, 0}, 1, false},
        {"behind the start", {-5, 0, 0}, {5, 0, 0}, {-6.5f, 0, 0}, 1, false},
        {"starts inside, points away", {0.5f, 0, 0}, {10, 0, 0}, {0, 0, 0}, 1, true},
        {"ends inside", {10, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}, 1, true},
        {"start exactly on the sphere, pointing away", {1, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1, false},
        {"a point inside", {0.2f, 0, 0}, {0.2f, 0, 0}, {0, 0, 0}, 1, true},
        {"a point outside", {3, 0, 0}, {3, 0, 0}, {0, 0, 0}, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, tb::SegmentTouchesSphere(c.p0, c.p1, c.c, c.r)) << c.name;
    }
}

TEST(SegmentCrossesTriangleTest, Cases) {
    const Vec3f v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    const Vec3f unwritten{-99, -99, -99};
    struct Case {
        const char* name;
        Vec3f p0, p1;
        bool expected;
        Vec3f x;  // unwritten: X must be left alone
    };
    const std::vector<Case> cases = {
        {"through the inside", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, true, {0.2f, 0.2f, 0}},
        {"line meets it beyond the segment", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 2}, false, {0.2f, 0.2f, 0}},
        {"in the plane", {-1, 0.2f, 0}, {2, 0.2f, 0}, false, unwritten},
        {"beside the triangle", {2, 2, -1}, {2, 2, 1}, false, unwritten},
        {"ends on the triangle", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, true, {0.25f, 0.25f, 0}},
        {"through an edge", {0.5f, 0, -1}, {0.5f, 0, 1}, true, {0.5f, 0, 0}},
        {"through a corner", {0, 0, -1}, {0, 0, 1}, true, {0, 0, 0}},
        {"from the other side", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, true, {0.2f, 0.2f, 0}},
    };
    for (const Case& c : cases) {
        Vec3f x = unwritten;
        // The result must be checked before X is used: in the second case the line meets the plane
        // at z = 0, outside the segment, and X is written although the answer is false. Edges,
        // corners and an end point on the plane all count as crossings.
        EXPECT_EQ(c.expected, tb::SegmentCrossesTriangle(c.p0, c.p1, v0, v1, v2, &x)) << c.name;
        ExpectVecNear(c.x, x, 1e-6f);
    }
    // A triangle without area never divides by zero.
    Vec3f x = unwritten;
    // The corners lie on one line and the segment passes right through it at x = 0.5, so only the
    // missing area makes this a miss.
    EXPECT_FALSE(tb::SegmentCrossesTriangle({0.5f, 0, -1}, {0.5f, 0, 1}, v0, v1, {2, 0, 0}, &x));
    ExpectVecEq(unwritten, x);
}

TEST(TriangleNormalTest, BothFormsFollowTheCornerOrder) {
    ExpectVecEq({0, 0, 1}, tb::TriangleNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    ExpectVecEq({0, 0, -1}, tb::TriangleNormal({0, 0, 0}, {0, 1, 0}, {1, 0, 0}));
    ExpectVecEq({0, 0, 1}, tb::FaceNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    // Corners on one line have no normal; the result is zeros rather than a non-number.
    ExpectVecEq({0, 0, 0}, tb::TriangleNormal({0, 0, 0}, {1, 0, 0}, {2, 0, 0}));
}

// Each test gets a fresh box with its faces at -1 and +1 on each axis.
class SegmentCrossesMeshTest : public ::testing::Test {
protected:
    void SetUp() override { tbtest::MakeBoxMesh(box, {0, 0, 0}, 1); }
    tb::RigitBody box;
};

TEST_F(SegmentCrossesMeshTest, ThroughTheBoxNearerCrossingFirst) {
    struct Case {
        Vec3f s, e;
        Vec3f hit1, hit2, normal;
    };
    // The z = -1 faces come first in triangle order, the z = +1 faces next.
    const std::vector<Case> cases = {
        {{0.2f, 0.3f, -5}, {0.2f, 0.3f, 5}, {0.2f, 0.3f, -1}, {0.2f, 0.3f, 1}, {0, 0, -1}},
        {{0.2f, 0.3f, 5}, {0.2f, 0.3f, -5}, {0.2f, 0.3f, 1}, {0.2f, 0.3f, -1}, {0, 0, 1}},
        {{-5, 0.3f, 0.2f}, {5, 0.3f, 0.2f}, {-1, 0.3f, 0.2f}, {1, 0.3f, 0.2f}, {-1, 0, 0}},
    };
    // The 0.2 and 0.3 offsets keep the segment off the face diagonals, so it meets one triangle
    // per face. In the second case the nearer face is found second, so the hits must be reordered
    // and the normal must follow hit1.
    for (const Case& c : cases) {
        tb::MeshCrossing m = tb::SegmentCrossesMesh(box, c.s, c.e);
        ASSERT_EQ(2, m.count);
        ExpectVecNear(c.hit1, m.hit1, 1e-6f);
        ExpectVecNear(c.hit2, m.hit2, 1e-6f);
        ExpectVecEq(c.normal, m.normal);
    }
}

TEST_F(SegmentCrossesMeshTest, EndingInsideAndMissing) {
    tb::MeshCrossing inside = tb::SegmentCrossesMesh(box, {0.2f, 0.3f, 5}, {0.2f, 0.3f, 0});
    // A segment ending inside crosses the surface once, so hit1 and the normal are set from that
    // single crossing.
    EXPECT_EQ(1, inside.count);
    ExpectVecNear({0.2f, 0.3f, 1}, inside.hit1, 1e-6f);
    ExpectVecEq({0, 0, 1}, inside.normal);

    EXPECT_EQ(0, tb::SegmentCrossesMesh(box, {3, 3, -5}, {3, 3, 5}).count);

    tb::RigitBody empty;
    EXPECT_EQ(0, tb::SegmentCrossesMesh(empty, {0, 0, -5}, {0, 0, 5}).count);
}

TEST(SegmentCrossesMeshTieTest, EquallyNearCrossingGoesToTheLaterTriangle) {
    // Two triangles with different normals that share the edge the segment
    // passes through: both crossings are the same point.
    tb::RigitBody body;
    body.vertices = {{{0, -1, 0}, {}, {}}, {{0, 1, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 0, 1}, {}, {}}};
    // A body filled by hand needs its counts set to match the vectors.
    body.pointCount = body.vertexCount = 4;
    body.triangles = {{{0, 1, 2}}, {{0, 1, 3}}};
    body.triangleCount = 2;
    tb::MeshCrossing m = tb::SegmentCrossesMesh(body, {-1, 0, -1}, {1, 0, 1});
    ASSERT_EQ(2, m.count);
    // The tie must be exact, or the normal check below would only test the nearer-wins rule. The
    // normals differ, (0, 0, -1) for the first triangle and (1, 0, 0) for the second, so the
    // winner is visible.
    ASSERT_EQ(tb::FastDistance(m.hit1, {-1, 0, -1}), tb::FastDistance(m.hit2, {-1, 0, -1}));
    ExpectVecEq(tb::TriangleNormal({0, -1, 0}, {0, 1, 0}, {0, 0, 1}), m.normal);
}

TEST(SegmentCrossesMeshTieTest, ThirdCrossingIsNeverConsidered) {
    // Three parallel sheets; the nearest to S comes last in order.
    tb::RigitBody body;
    // Seen from z = -1 the sheets lie at distances 2, 3 and 1, in triangle order.
    for (float z : {1.0f, 2.0f, 0.0f}) {
        body.vertices.push_back({{-1, -1, z}, {}, {}});
        body.vertices.push_back({{3, -1, z}, {}, {}});
        body.vertices.push_back({{-1, 3, z}, {}, {}});
    }
    body.pointCount = body.vertexCount = 9;
    body.triangles = {{{0, 1, 2}}, {{3, 4, 5}}, {{6, 7, 8}}};
    body.triangleCount = 3;
    tb::MeshCrossing m = tb::SegmentCrossesMesh(body, {0, 0, -1}, {0, 0, 5});
    ASSERT_EQ(2, m.count);
    // The hits are the first two in triangle order, sorted by distance. With more than two
    // crossings hit1 need not be the nearest: the sheet at z = 0 is ignored here.
    ExpectVecNear({0, 0, 1}, m.hit1, 1e-6f);
    ExpectVecNear({0, 0, 2}, m.hit2, 1e-6f);
}

}  // namespace
