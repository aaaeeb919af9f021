// The bounds that let the mesh and fin searches pass over triangles must
// never pass over one that the segment test would report as crossed, in
// whatever rounding: random segments and triangles, many of them nearly in
// one plane, of every size and far from the origin.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "world/body.h"

#include "geom/geometry.h"
#include "geom/segment_bounds.h"
#include "support/float_rng.h"

namespace {

class Rng : public tbtest::FloatRng {
public:
    explicit Rng(uint64_t seed) : FloatRng(seed, 3) {}
};

TEST(SegmentBounds, NeverPassOverACrossedTriangle) {
    Rng rng(12);
    const float scales[] = {1e-4f, 0.01f, 1.0f, 30.0f, 4000.0f};
    const float offsets[] = {0.0f, 5.0f, 3000.0f, 250000.0f};
    int crossed = 0, skipped = 0;
    for (int k = 0; k < 400000; ++k) {
        const float scale = scales[rng.Next() % 5];
        const tb::Vec3f centre = {offsets[rng.Next() % 4], offsets[rng.Next() % 4] * 0.5f, 0};
        tb::Vec3f v0 = rng.Point(centre, scale);
        tb::Vec3f v1 = rng.Point(centre, scale);
        tb::Vec3f v2 = rng.Point(centre, scale);
        tb::Vec3f p0 = rng.Point(centre, 2 * scale);
        tb::Vec3f p1 = rng.Point(centre, 2 * scale);
        switch (rng.Next() % 4) {
        case 0: {
            // The segment almost in the triangle's plane: ends near
            // combinations of the corners.
            const float a = rng.Uniform(-1, 2), b = rng.Uniform(-1, 2);
            p0 = v0 + a * (v1 - v0) + b * (v2 - v0) + rng.Point({0, 0, 0}, scale * 1e-6f);
            const float c = rng.Uniform(-1, 2), d = rng.Uniform(-1, 2);
            p1 = v0 + c * (v1 - v0) + d * (v2 - v0) + rng.Point({0, 0, 0}, scale * 1e-6f);
            break;
        }
        case 1:
            // A sliver of a triangle.
            v2 = v1 + rng.Point({0, 0, 0}, scale * 1e-5f);
            break;
        case 2:
            // A short segment ending near the triangle.
            p1 = p0 + rng.Point({0, 0, 0}, scale * 0.05f);
            break;
        default:
            break;
        }
        tb::PointBox box = {};
        box.lo = {1e30f, 1e30f, 1e30f};
        box.hi = {-1e30f, -1e30f, -1e30f};
        box.finite = true;
        for (tb::Vec3f v : {v0, v1, v2}) tb::AddToBox(box, v);
        const tb::SegmentBall ball = tb::BallOfSegment(p0, p1, box);
        const bool mayMeet = tb::BallMayMeetTriangle(ball, v0, v1, v2);
        if (!mayMeet) ++skipped;
        tb::Vec3f x;
        if (!tb::SegmentCrossesTriangle(p0, p1, v0, v1, v2, &x)) continue;
        ++crossed;
        ASSERT_TRUE(mayMeet) << "case " << k << ": a crossed triangle would be passed over";
        ASSERT_TRUE(tb::BallMayMeetBox(ball, box)) << "case " << k;
    }
    // The bounds must also skip something, or they are worthless.
    EXPECT_GT(crossed, 1000);
    EXPECT_GT(skipped, 10000);
}

TEST(SegmentBounds, NothingIsSkippedWhenACoordinateIsNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    tb::PointBox box = {};
    box.lo = {1e30f, 1e30f, 1e30f};
    box.hi = {-1e30f, -1e30f, -1e30f};
    box.finite = true;
    tb::AddToBox(box, {inf, 0, 0});
    EXPECT_FALSE(box.finite);
    const tb::SegmentBall ball = tb::BallOfSegment({0, 0, 0}, {1, 0, 0}, box);
    EXPECT_TRUE(tb::BallMayMeetBox(ball, box));
    EXPECT_TRUE(tb::BallMayMeetTriangle(ball, {100, 100, 100}, {101, 100, 100}, {100, 101, 100}));
}

// The sides of a body's records against a sphere must never pass over a
// segment between two records that the sphere test reports as touching:
// spheres nearly tangent to the segment, segments of every length down to
// the subnormal range, far from the origin, and radii of any sign.
TEST(SegmentBounds, SphereSidesNeverPassOverATouchingSegment) {
    Rng rng(44);
    const float scales[] = {1e-21f, 1e-12f, 1e-4f, 1.0f, 30.0f, 4000.0f};
    const float offsets[] = {0.0f, 5.0f, 3000.0f, 250000.0f};
    int touching = 0, skipped = 0;
    for (int k = 0; k < 200000; ++k) {
        const float scale = scales[rng.Next() % 6];
        const tb::Vec3f centre = {offsets[rng.Next() % 4], -offsets[rng.Next() % 4], 0};
        tb::RigitBody body;
        const int n = 2 + static_cast<int>(rng.Next() % 7);
        for (int i = 0; i < n; ++i) body.vertices.push_back({rng.Point(centre, scale), {}, {}});
        body.pointCount = n;
        const tb::Vec3f p0 = body.vertices[0].world, p1 = body.vertices[1].world;
        tb::Vec3f c = rng.Point(centre, 2 * scale);
        float r = rng.Uniform(0, 1.5f * scale);
        switch (rng.Next() % 4) {
        case 0: {
            // The sphere just reaching the segment's line, beside or beyond its ends.
            const float t = rng.Uniform(-0.05f, 1.05f);
            const tb::Vec3f q = p0 + t * (p1 - p0);
            c = q + rng.Point({0, 0, 0}, r);
            r = tb::FastDistance(c, q) * rng.Uniform(0.995f, 1.005f);
            break;
        }
        case 1:  // an end just inside or outside
            c = p1 + tb::Vec3f{r * rng.Uniform(0.99f, 1.01f), 0, 0};
            break;
        case 2:
            r = -r;
            break;
        default:
            break;
        }
        tb::SphereSides sides;
        tb::SidesOfRecords(body, c, r, sides);
        const bool may = tb::SegmentMayTouchSphere(sides, 0, 1);
        if (!may) ++skipped;
        if (!tb::SegmentTouchesSphere(p0, p1, c, r)) continue;
        ++touching;
        ASSERT_TRUE(may) << "case " << k << ": a touching segment would be passed over";
    }
    EXPECT_GT(touching, 10000);
    EXPECT_GT(skipped, 10000);
}

TEST(SegmentBounds, SphereSidesUnusableForValuesNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const tb::Vec3f bad : {tb::Vec3f{nan, 0, 0}, tb::Vec3f{0, inf, 0}, tb::Vec3f{0, 0, 2e18f}}) {
        tb::RigitBody body;
        body.vertices = {{{0, 0, 0}, {}, {}}, {bad, {}, {}}};
        body.pointCount = 2;
        tb::SphereSides sides;
        tb::SidesOfRecords(body, {100, 100, 100}, 1, sides);
        EXPECT_FALSE(sides.usable);
        EXPECT_TRUE(tb::SegmentMayTouchSphere(sides, 0, 1));
    }
}

// The records' box taken four coordinates at a time is the plain one: the
// same bounds and magnitude for finite records, and not finite whenever a
// coordinate is not.
TEST(SegmentBounds, RecordBoxEqualsThePlainOne) {
    Rng rng(71);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 20000; ++k) {
        tb::RigitBody body;
        const int n = 1 + static_cast<int>(rng.Next() % 30);
        const float scale = k % 2 ? 4000.0f : 1e-3f;
        for (int i = 0; i < n; ++i) body.vertices.push_back({rng.Point({0, 0, 0}, scale), rng.Point({0, 0, 0}, 1), {}});
        if (rng.Next() % 10 == 0) body.vertices[rng.Next() % n].world.z = bad[rng.Next() % 3];
        body.pointCount = n;
        const tb::PointBox fast = tb::BoxOfRecords(body);
        const tb::PointBox plain = tb::BoxOfRecordsPlain(body);
        ASSERT_EQ(fast.finite, plain.finite) << "case " << k;
        if (!plain.finite) continue;
        ASSERT_TRUE(fast.lo == plain.lo && fast.hi == plain.hi) << "case " << k;
        ASSERT_EQ(fast.magnitude, plain.magnitude) << "case " << k;
    }
}

}  // namespace
