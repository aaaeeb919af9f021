// The four-lane triangle test must give exactly the scalar test's weights
// and rejections, in its SSE2 form and its plain form alike: random
// segments against random triangles, many nearly degenerate (segments in
// or near the plane, slivers, shared corners, huge and tiny coordinates,
// non-finite values), and small meshes searched both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "geom/face_normals.h"
#include "geom/geometry.h"
#include "geom/segment_bounds.h"
#include "geom/triangle_corners.h"
#include "geom/wide_lanes.h"
#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "math/reference_loops.h"
#include "support/float_rng.h"
#include "support/body_maker.h"

namespace {

using tb::Vec3f;

class Rng : public tbtest::FloatRng {
public:
    explicit Rng(uint64_t seed) : FloatRng(seed, 7) {}
};

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

struct Case {
    Vec3f p0, p1;
    Vec3f v[4][3];
};

// A random segment and four triangles near it, of one of several kinds.
Case RandomCase(Rng& rng) {
    const float scales[] = {1e-4f, 0.01f, 1.0f, 20.0f, 4000.0f};
    const float offsets[] = {0.0f, 5.0f, 3000.0f, 250000.0f};
    const float scale = scales[rng.Next() % 5];
    const Vec3f centre = {offsets[rng.Next() % 4], offsets[rng.Next() % 4] * 0.5f, 0};
    Case c;
    c.p0 = rng.Point(centre, 2 * scale);
    c.p1 = rng.Point(centre, 2 * scale);
    for (int t = 0; t < 4; ++t) {
        Vec3f* v = c.v[t];
        for (int k = 0; k < 3; ++k) v[k] = rng.Point(centre, scale);
        switch (rng.Next() % 6) {
        case 0: {  // the segment almost in the triangle's plane
            const float a = rng.Uniform(-1, 2), b = rng.Uniform(-1, 2);
            c.p0 = v[0] + a * (v[1] - v[0]) + b * (v[2] - v[0]) + rng.Point({0, 0, 0}, scale * 1e-6f);
            const float d = rng.Uniform(-1, 2), e = rng.Uniform(-1, 2);
            c.p1 = v[0] + d * (v[1] - v[0]) + e * (v[2] - v[0]) + rng.Point({0, 0, 0}, scale * 1e-6f);
            break;
        }
        case 1:  // a sliver
            v[2] = v[1] + rng.Point({0, 0, 0}, scale * 1e-5f);
            break;
        case 2:  // the segment through a corner
            c.p1 = v[rng.Next() % 3];
            break;
        case 3:  // corners shared with the segment's start
            v[0] = c.p0;
            break;
        case 4:  // no area at all
            v[1] = v[0];
            v[2] = v[0];
            break;
        default:
            break;
        }
    }
    if (rng.Next() % 50 == 0) {
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3e38f};
        c.v[rng.Next() % 4][rng.Next() % 3].y = bad[rng.Next() % 4];
    }
    if (rng.Next() % 20 == 0) c.p1 = c.p0;  // a segment of no length
    return c;
}

tb::TriangleCorners CornersOf(const Case& c, int count, std::vector<float>& storage) {
    Vec3f flat[12];
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 3; ++k) flat[3 * t + k] = c.v[t][k];
    // Laid out for all four, then told only `count` are triangles: the
    // other lanes hold data that must still be ignored.
    tb::TriangleCorners corners = tb::LayOutCorners(flat, 4, storage);
    corners.count = count;
    return corners;
}

TEST(TriangleLanes, WeightsAndRejectionsEqualTheScalarTest) {
    Rng rng(19);
    int mayCross = 0, crossed = 0;
    for (int k = 0; k < 300000; ++k) {
        const Case c = RandomCase(rng);
        const int count = 1 + static_cast<int>(rng.Next() % 4);
        std::vector<float> storage;
        const tb::TriangleCorners corners = CornersOf(c, count, storage);
        float w[3][4];
        tb::LaneWeights(corners, 0, c.p0, c.p1, w);
        const uint32_t lanes = tb::LanesThatMayCross(corners, 0, c.p0, c.p1);
        ASSERT_EQ(lanes, tb::LanesThatMayCrossPlain(corners, 0, c.p0, c.p1)) << "case " << k;
        // The ball of the segment for a box of the four triangles.
        tb::PointBox box = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}, 0, true};
        for (int t = 0; t < 4; ++t)
            for (int j = 0; j < 3; ++j) tb::AddToBox(box, c.v[t][j]);
        const tb::SegmentBall ball = tb::BallOfSegment(c.p0, c.p1, box);
        const uint32_t inBall = tb::LanesThatMayCrossInBall(corners, 0, c.p0, c.p1, ball);
        ASSERT_EQ(inBall, tb::LanesThatMayCrossInBallPlain(corners, 0, c.p0, c.p1, ball)) << "case " << k;
        ASSERT_EQ(inBall & ~lanes, 0u) << "case " << k;
        for (int t = 0; t < count; ++t) {
            const bool meets = tb::BallMayMeetTriangle(ball, c.v[t][0], c.v[t][1], c.v[t][2]);
            ASSERT_EQ((inBall >> t) & 1u, ((lanes >> t) & 1u) & static_cast<uint32_t>(meets)) << "case " << k;
        }
        const Vec3f d = c.p1 - c.p0;
        for (int t = 0; t < 4; ++t) {
            const Vec3f a0 = c.v[t][0] - c.p0, a1 = c.v[t][1] - c.p0, a2 = c.v[t][2] - c.p0;
            ASSERT_EQ(Bits(w[0][t]), Bits(tb::Dot(tb::Cross(d, a1), a2))) << "case " << k;
            ASSERT_EQ(Bits(w[1][t]), Bits(tb::Dot(tb::Cross(d, a2), a0))) << "case " << k;
            ASSERT_EQ(Bits(w[2][t]), Bits(tb::Dot(tb::Cross(d, a0), a1))) << "case " << k;
            Vec3f x;
            const bool crosses = tb::SegmentCrossesTriangle(c.p0, c.p1, c.v[t][0], c.v[t][1], c.v[t][2], &x);
            if (t >= count) {
                ASSERT_FALSE(lanes & (1u << t)) << "padding lane set, case " << k;
                continue;
            }
            if (crosses) ASSERT_TRUE(lanes & (1u << t)) << "crossed triangle rejected, case " << k;
            if (crosses) ASSERT_TRUE(inBall & (1u << t)) << "crossed triangle out of the ball, case " << k;
            mayCross += (lanes >> t) & 1u;
            crossed += crosses;
        }
    }
    // The cases reach both outcomes often.
    EXPECT_GT(crossed, 20000);
    EXPECT_GT(mayCross, crossed);
}

// A body whose mesh is the given triangles (corners as vertex records).
void MakeMeshBody(tb::RigitBody& body, const std::vector<Vec3f>& corners) {
    for (const Vec3f& p : corners) body.vertices.push_back({p, p, {}});
    body.pointCount = body.vertexCount = static_cast<int32_t>(corners.size());
    for (int32_t t = 0; t + 2 < static_cast<int32_t>(corners.size()); t += 3)
        body.triangles.push_back({{t, t + 1, t + 2}});
    body.triangleCount = static_cast<int32_t>(body.triangles.size());
}

void ExpectSameCrossing(const tb::MeshCrossing& a, const tb::MeshCrossing& b, int k) {
    ASSERT_EQ(a.count, b.count) << "case " << k;
    if (a.count == 0) return;
    ASSERT_EQ(std::memcmp(&a.hit1, &b.hit1, sizeof a.hit1), 0) << "case " << k;
    ASSERT_EQ(std::memcmp(&a.normal, &b.normal, sizeof a.normal), 0) << "case " << k;
    if (a.count == 2) ASSERT_EQ(std::memcmp(&a.hit2, &b.hit2, sizeof a.hit2), 0) << "case " << k;
}

// Meshes of every size searched in lanes with the box and ball tests give
// the first two crossings of the plain loop over every triangle.
// The drawn normals, four triangles at a time, against FaceNormal one by
// one: the same bits (any NaN for a NaN), for the random triangles above
// (slivers, triangles of no area, huge, tiny and non-finite corners) and
// for corners whose cross product overflows or vanishes.
TEST(TriangleLanes, FaceNormalsOfFourHaveFaceNormalsBits) {
    auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b); };
    auto check = [&](const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], int index) {
        Vec3f lanes[4];
        tb::FaceNormalsOfFour(v0, v1, v2, lanes);
        for (int k = 0; k < 4; ++k) {
            const Vec3f plain = tb::FaceNormal(v0[k], v1[k], v2[k]);
            ASSERT_TRUE(same(lanes[k].x, plain.x) && same(lanes[k].y, plain.y) && same(lanes[k].z, plain.z))
                << "case " << index << " lane " << k << ": " << lanes[k].x << " " << lanes[k].y << " "
                << lanes[k].z << " against " << plain.x << " " << plain.y << " " << plain.z;
        }
    };
    Rng rng(31);
    for (int i = 0; i < 20000; ++i) {
        const Case c = RandomCase(rng);
        Vec3f v[3][4];
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 3; ++k) v[k][t] = c.v[t][k];
        check(v[0], v[1], v[2], i);
    }
    const Vec3f huge[4] = {{3e38f, 0, 0}, {0, 3e38f, 0}, {1e-30f, 0, 0}, {0, 0, 0}};
    const Vec3f origin[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const Vec3f other[4] = {{0, 3e38f, 0}, {0, 0, 3e38f}, {0, 1e-30f, 0}, {0, 0, 0}};
    check(huge, origin, other, -1);
}

TEST(TriangleLanes, MeshesGiveThePlainLoopsCrossings) {
    Rng rng(5);
    int twice = 0;
    int firstTwo = 0;
    for (int k = 0; k < 20000; ++k) {
        const int triangles = 1 + static_cast<int>(rng.Next() % (3 * tb::kMaxCornerTriangles));
        std::vector<Vec3f> corners;
        Case c = RandomCase(rng);
        for (int t = 0; t < triangles; ++t) {
            if (t % 4 == 0 && t > 0) {
                const Vec3f p0 = c.p0, p1 = c.p1;
                c = RandomCase(rng);
                c.p0 = p0;
                c.p1 = p1;
            }
            for (int j = 0; j < 3; ++j) corners.push_back(c.v[t % 4][j]);
        }
        tb::RigitBody body;
        MakeMeshBody(body, corners);
        tb::SetReferenceLoops(true);
        const tb::MeshCrossing plain = tb::SegmentCrossesMesh(body, c.p0, c.p1);
        tb::SetReferenceLoops(false);
        tb::MeshQuery query;
        tb::PrepareMeshQuery(body, query);
        ASSERT_TRUE(query.lanes);
        const tb::MeshCrossing lanes = tb::SegmentCrossesMesh(c.p0, c.p1, query);
        const tb::TriangleCorners gathered = tb::CornersOfBody(body, nullptr);
        if (tb::FitsCorners(body)) {
            std::vector<float> vectorWeights(3 * gathered.stride), plainWeights(3 * gathered.stride);
            ASSERT_EQ(tb::TrianglesThatMayCross(gathered, c.p0, c.p1, vectorWeights.data()),
                      tb::TrianglesThatMayCrossPlain(gathered, c.p0, c.p1, plainWeights.data()))
                << "case " << k;
            for (int t = 0; t < gathered.count; ++t)
                for (int j = 0; j < 3; ++j)
                    ASSERT_EQ(Bits(vectorWeights[j * gathered.stride + t]), Bits(plainWeights[j * gathered.stride + t]))
                        << "case " << k;
            // The search that finishes every group in lanes, four, eight
            // (where the processor has AVX) or sixteen (AVX-512F) at a
            // time, finds the same triangles and points as the one that
            // finishes the kept triangles one by one.
            const tb::LaneCrossings all = tb::FirstCrossingsInLanesPlain(gathered, c.p0, c.p1);
            for (int lanes : {4, 8, 16}) {
                if (lanes == 8 && !tb::WideLanesAvailable()) continue;
                if (lanes == 16 && !tb::SixteenLanesAvailable()) continue;
                tb::UseWideLanesForTesting(lanes >= 8);
                tb::UseSixteenLanesForTesting(lanes == 16);
                const tb::LaneCrossings fast = tb::FirstCrossingsInLanes(gathered, c.p0, c.p1);
                tb::UseWideLanesForTesting(true);
                tb::UseSixteenLanesForTesting(true);
                const char* width = lanes == 4 ? "four lanes" : lanes == 8 ? "eight lanes" : "sixteen lanes";
                ASSERT_EQ(fast.count, all.count) << width << ", case " << k;
                for (int n = 0; n < fast.count; ++n) {
                    ASSERT_EQ(fast.index[n], all.index[n]) << width << ", case " << k;
                    ASSERT_TRUE(Bits(fast.point[n].x) == Bits(all.point[n].x) &&
                                Bits(fast.point[n].y) == Bits(all.point[n].y) &&
                                Bits(fast.point[n].z) == Bits(all.point[n].z))
                        << width << ", case " << k;
                }
            }
            firstTwo += all.count == 2 && all.index[1] / 4 < (gathered.count - 1) / 4;
        }
        ExpectSameCrossing(plain, lanes, k);
        // A search for the points only (the edge phase's) finds the same
        // points; a small mesh's leaves the normal zero.
        tb::MeshQuery pointsOnly;
        tb::PrepareMeshQuery(body, pointsOnly);
        pointsOnly.normals = false;
        tb::MeshCrossing points = tb::SegmentCrossesMesh(c.p0, c.p1, pointsOnly);
        if (tb::FitsCorners(body)) {
            ASSERT_TRUE(points.normal == (Vec3f{0, 0, 0})) << "case " << k;
        }
        points.normal = plain.normal;
        ExpectSameCrossing(plain, points, k);
        twice += plain.count == 2;
    }
    EXPECT_GT(twice, 500);
    // Some searches find both crossings before the last group of four.
    EXPECT_GT(firstTwo, 20);
}

// The corners kept on a body follow its records: every refresh that
// writes them, and the body update's own writes, make the next query
// gather again; a refresh from an unchanged frame writes nothing.
TEST(TriangleLanes, KeptCornersFollowTheRecords) {
    tb::RigitBody body;
    tbtest::MakeBoxBody(body, {0, 20, 0}, 10.0f);
    auto expectCornersAreRecords = [&body](const char* when) {
        const tb::TriangleCorners c = tb::CornersOfBody(body, nullptr);
        for (int32_t t = 0; t < body.triangleCount; ++t)
            for (int k = 0; k < 3; ++k) {
                const Vec3f v = body.vertices[body.triangles[t].i[k]].world;
                const Vec3f g = tb::CornerOf(c, t, k);
                ASSERT_TRUE(Bits(v.x) == Bits(g.x) && Bits(v.y) == Bits(g.y) && Bits(v.z) == Bits(g.z))
                    << when << ", triangle " << t;
            }
    };
    tb::RefreshVertices(body);
    expectCornersAreRecords("after the first refresh");
    const uint32_t version = body.recordsVersion;
    tb::RefreshVertices(body);
    EXPECT_EQ(version, body.recordsVersion) << "a refresh from the same frame wrote the records";
    for (Vec3f& p : body.particles) p = p + Vec3f{3, -1, 2};
    tb::RestoreShape(body);
    tb::RefreshVertices(body);
    EXPECT_NE(version, body.recordsVersion);
    expectCornersAreRecords("after a move");
    tb::UpdateBody(body);
    expectCornersAreRecords("after the body update");
}

}  // namespace

namespace {

bool SameBox(const tb::PointBox& a, const tb::PointBox& b) {
    return Bits(a.lo.x) == Bits(b.lo.x) && Bits(a.lo.y) == Bits(b.lo.y) && Bits(a.lo.z) == Bits(b.lo.z) &&
           Bits(a.hi.x) == Bits(b.hi.x) && Bits(a.hi.y) == Bits(b.hi.y) && Bits(a.hi.z) == Bits(b.hi.z) &&
           Bits(a.magnitude) == Bits(b.magnitude) && a.finite == b.finite;
}

// The records' box is taken only when asked for, and then it is the box
// of the records as they are now, also when the corners were gathered at
// this version without it or the records moved since the last box.
TEST(TriangleLanes, KeptBoxFollowsTheRecords) {
    tb::RigitBody body;
    tbtest::MakeBoxBody(body, {0, 20, 0}, 10.0f);
    tb::RefreshVertices(body);
    tb::PointBox box{};
    tb::CornersOfBody(body, &box);
    EXPECT_TRUE(SameBox(box, tb::BoxOfRecords(body))) << "first gathering";
    for (int round = 0; round < 3; ++round) {
        for (Vec3f& p : body.particles) p = p + Vec3f{3, -1, 2};
        tb::TurnBodyAboutPoint(body, body.position, {10, 20, 30});
        tb::RestoreShape(body);
        tb::RefreshVertices(body);
        tb::CornersOfBody(body, nullptr);  // corners at this version, no box
        tb::CornersOfBody(body, &box);
        EXPECT_TRUE(SameBox(box, tb::BoxOfRecords(body))) << "after move " << round;
    }
}

// A cube is as thick as its sphere along its own axes, a plank is not.
TEST(TriangleLanes, ThinnessAlongTheBodysAxes) {
    tb::RigitBody cube;
    tbtest::MakeBoxBody(cube, {0, 20, 0}, 10.0f);
    EXPECT_FALSE(tb::ThinAlongItsAxes(cube));
    std::vector<Vec3f> points;
    for (int k = 0; k < 8; ++k)
        points.push_back({(k & 1) ? 20.0f : -20.0f, (k & 2) ? 2.0f : -2.0f, (k & 4) ? 5.0f : -5.0f});
    const std::vector<tb::TriangleIndices> faces = {
        {{0, 6, 2}}, {{0, 4, 6}}, {{1, 3, 7}}, {{1, 7, 5}}, {{0, 1, 5}}, {{0, 5, 4}},
        {{2, 7, 3}}, {{2, 6, 7}}, {{0, 3, 1}}, {{0, 2, 3}}, {{4, 5, 7}}, {{4, 7, 6}}};
    tb::RigitBody plank;
    tbtest::MakeBody(plank, {0, 20, 0}, points, faces);
    EXPECT_TRUE(tb::ThinAlongItsAxes(plank));
}

}  // namespace
