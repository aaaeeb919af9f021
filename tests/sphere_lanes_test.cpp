// The four-lane sphere tests must give exactly the scalar tests' answers,
// lane by lane: SegmentTouchesSphere on random segments at several scales
// and on the cases where its early returns decide (ends exactly on the
// sphere, coinciding ends, the nearest point at an end, NaN and
// infinities anywhere), and the body-level edge and vertex masks against
// their one-by-one forms for every starting index.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "geom/geometry.h"
#include "geom/sphere_lanes.h"
#include "geom/wide_lanes.h"
#include "support/float_rng.h"
#include "world/body.h"

namespace {

using tb::Vec3f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Rng : public tbtest::FloatRng {
public:
    explicit Rng(uint64_t seed) : FloatRng(seed, 3) {}
};

struct Segment {
    Vec3f p0, p1;
};

// One of the values that break arithmetic, or the coordinate unchanged.
float Spoiled(Rng& rng, float x) {
    switch (rng.Next() % 40) {
        case 0: return kNaN;
        case 1: return kInf;
        case 2: return -kInf;
        case 3: return 0.0f;
        case 4: return 1e-40f;
        case 5: return 3e38f;
        default: return x;
    }
}

// A random segment near the sphere (c, r): some with coinciding ends,
// some with an end exactly r from c along an axis, some spoiled.
Segment RandomSegment(Rng& rng, Vec3f c, float r) {
    Segment s{rng.Point(c, 3 * r), rng.Point(c, 3 * r)};
    switch (rng.Next() % 8) {
        case 0: s.p1 = s.p0; break;
        case 1: s.p0 = {c.x + r, c.y, c.z}; break;
        case 2: s.p1 = {c.x, c.y - r, c.z}; break;
        case 3: s.p1 = {s.p0.x, s.p0.y, s.p0.z + r * 1e-7f}; break;  // all but zero length
        case 4: s.p0.x = Spoiled(rng, s.p0.x); s.p1.z = Spoiled(rng, s.p1.z); break;
        default: break;
    }
    return s;
}

uint32_t ScalarMask(const Segment* s, int n, Vec3f c, float r) {
    uint32_t mask = 0;
    for (int k = 0; k < n; ++k) {
        if (tb::SegmentTouchesSphere(s[k].p0, s[k].p1, c, r)) mask |= 1u << k;
    }
    return mask;
}

uint32_t LaneMask(const Segment* s, int n, Vec3f c, float r, bool plain) {
    Vec3f p0[4], p1[4];
    for (int k = 0; k < n; ++k) {
        p0[k] = s[k].p0;
        p1[k] = s[k].p1;
    }
    return plain ? tb::SegmentsTouchSpherePlain(p0, p1, n, c, r) : tb::SegmentsTouchSphere(p0, p1, n, c, r);
}

TEST(SphereLanesTest, RandomSegmentsGiveTheScalarAnswers) {
    Rng rng(19);
    const float radii[] = {1e-3f, 1.0f, 17.3f, 4000.0f};
    const float offsets[] = {0.0f, 30.0f, 3999.0f, 250000.0f};
    int touching = 0;
    for (int round = 0; round < 40000; ++round) {
        float r = radii[rng.Next() % 4];
        const Vec3f c = {offsets[rng.Next() % 4], -offsets[rng.Next() % 4], 0.5f * offsets[rng.Next() % 4]};
        Segment s[4];
        for (Segment& one : s) one = RandomSegment(rng, c, r);
        if (rng.Next() % 50 == 0) r = Spoiled(rng, -r);
        const int n = 1 + static_cast<int>(rng.Next() % 4);
        const uint32_t expected = ScalarMask(s, n, c, r);
        ASSERT_EQ(expected, LaneMask(s, n, c, r, false)) << "round " << round;
        ASSERT_EQ(expected, LaneMask(s, n, c, r, true)) << "round " << round;
        for (uint32_t m = expected; m != 0; m &= m - 1) ++touching;
    }
    // Both answers are common, so both ways through the masks are taken.
    EXPECT_GT(touching, 20000);
    EXPECT_LT(touching, 140000);
}

TEST(SphereLanesTest, EdgeCasesGiveTheScalarAnswers) {
    const Vec3f o = {0, 0, 0};
    struct Case {
        const char* name;
        Vec3f p0, p1, c;
        float r;
    };
    const std::vector<Case> cases = {
        {"start exactly on the sphere, pointing away", {1, 0, 0}, {5, 0, 0}, o, 1},
        {"end exactly on the sphere", {5, 0, 0}, {0, 1, 0}, o, 1},
        {"grazing at exactly r", {-5, 1, 0}, {5, 1, 0}, o, 1},
        {"grazing at r through the fast distance", {-5, 1.001f, 0}, {5, 1.001f, 0}, o, 1},
        {"a point inside", {0.2f, 0, 0}, {0.2f, 0, 0}, o, 1},
        {"a point on the sphere", {1, 0, 0}, {1, 0, 0}, o, 1},
        {"a point outside", {3, 0, 0}, {3, 0, 0}, o, 1},
        {"nearest point at the start", {1.5f, 0, 0}, {5, 0, 0}, o, 1},
        {"nearest point at the end", {5, 0, 0}, {1.5f, 0, 0}, o, 1},
        {"a length that squares to zero", {2, 0, 0}, {2, 1e-30f, 0}, {2, 1.5f, 0}, 1},
        {"a denormal length", {0, 0, 0}, {1e-40f, 0, 0}, {0, 2, 0}, 1},
        {"zero radius", {-1, 0, 0}, {1, 0, 0}, o, 0},
        {"negative radius", {-1, 0, 0}, {1, 0, 0}, o, -1},
        {"NaN radius", {-1, 0, 0}, {1, 0, 0}, o, kNaN},
        {"infinite radius", {-1, 0, 0}, {1, 0, 0}, {1e30f, 0, 0}, kInf},
        {"NaN start", {kNaN, 0, 0}, {1, 0, 0}, o, 2},
        {"NaN end", {-5, 0, 0}, {5, kNaN, 0}, o, 1},
        {"NaN centre", {-5, 0, 0}, {5, 0, 0}, {0, kNaN, 0}, 1},
        {"infinite start", {-kInf, 0, 0}, {5, 0, 0}, o, 1},
        {"infinite end, start inside", {0, 0, 0}, {kInf, 0, 0}, o, 1},
        {"both ends the same infinity", {kInf, 0, 0}, {kInf, 0, 0}, o, 1},
        {"infinite centre", {-5, 0, 0}, {5, 0, 0}, {kInf, 0, 0}, 1},
        {"huge coordinates overflow the squares", {-3e38f, 0, 0}, {3e38f, 0, 0}, {0, 1, 0}, 2},
        {"far from the origin", {3999, 3999, 0}, {4001, 4001, 0}, {4000, 4000, 1}, 1},
        // The nearest point exactly at the start (t == 0), and exactly at
        // the length the fast distance reads (t == FastDistance(p0, p1)):
        // both still go on to the last test.
        {"sphere beside the start", {0, 0, 0}, {5, 0, 0}, {0, 1, 0}, 1},
        {"sphere beside the fast end", {0, 0, 0}, {3000, 0, 0}, {tb::FastRootOfSquare(9e6f), 0.5f, 0}, 1},
    };
    // Each case in every lane, beside three others, so that a lane's
    // answer never depends on its neighbours.
    const Segment filler[3] = {{{-5, 0, 0}, {5, 0, 0}}, {{kNaN, kNaN, kNaN}, {0, 0, 0}}, {{9, 9, 9}, {9, 9, 9}}};
    for (const Case& one : cases) {
        const bool expected = tb::SegmentTouchesSphere(one.p0, one.p1, one.c, one.r);
        for (int lane = 0; lane < 4; ++lane) {
            Segment s[4];
            for (int k = 0, f = 0; k < 4; ++k) s[k] = k == lane ? Segment{one.p0, one.p1} : filler[f++];
            const uint32_t scalar = ScalarMask(s, 4, one.c, one.r);
            ASSERT_EQ(expected, (scalar >> lane & 1) != 0);
            EXPECT_EQ(scalar, LaneMask(s, 4, one.c, one.r, false)) << one.name << ", lane " << lane;
            EXPECT_EQ(scalar, LaneMask(s, 4, one.c, one.r, true)) << one.name << ", lane " << lane;
        }
        // Alone, with the unused lanes left out of the mask.
        const Segment alone[1] = {{one.p0, one.p1}};
        EXPECT_EQ(ScalarMask(alone, 1, one.c, one.r), LaneMask(alone, 1, one.c, one.r, false)) << one.name;
    }
}

// A body with only what the masks read: records' world positions (the
// first vertexCount of them surface vertices) and edges between them.
tb::RigitBody RandomRecordsBody(Rng& rng, int32_t points, int32_t surface, int32_t edges) {
    tb::RigitBody body;
    body.position = rng.Point({30, -20, 5}, 40);
    body.pointCount = points;
    body.vertexCount = surface;
    body.vertices.resize(static_cast<size_t>(points));
    for (tb::VertexRecord& v : body.vertices) {
        v.world = rng.Point(body.position, 20);
        v.local = {kNaN, kNaN, kNaN};  // read by the loads, never used
        if (rng.Next() % 60 == 0) v.world.y = Spoiled(rng, v.world.y);
    }
    body.edgeCount = edges;
    for (int32_t j = 0; j < edges; ++j) {
        const int32_t a = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(points));
        const int32_t b = rng.Next() % 10 == 0 ? a : static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(points));
        body.edges.push_back({a, b});
    }
    return body;
}

TEST(SphereLanesTest, BodyMasksMatchTheOneByOneLoops) {
    Rng rng(7);
    for (int round = 0; round < 3000; ++round) {
        const int32_t points = 1 + static_cast<int32_t>(rng.Next() % tb::kMaxMaskedRecords);
        const int32_t surface = 1 + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(points));
        const int32_t edges = static_cast<int32_t>(rng.Next() % (tb::kMaxMaskedRecords + 1));
        tb::RigitBody body = RandomRecordsBody(rng, points, surface, edges);
        const Vec3f c = rng.Point(body.position, 25);
        const float r = rng.Uniform(0.5f, 25.0f);
        for (int32_t first = 0; first <= edges; ++first) {
            uint64_t expected = 0;
            for (int32_t j = first; j < edges; ++j) {
                const Vec3f e0 = body.vertices[body.edges[j].a].world;
                const Vec3f e1 = body.vertices[body.edges[j].b].world;
                if (tb::SegmentTouchesSphere(e0, e1, c, r)) expected |= uint64_t{1} << j;
            }
            ASSERT_EQ(expected, tb::EdgesTouchingSphere(body, first, c, r)) << round << " from " << first;
            ASSERT_EQ(expected, tb::EdgesTouchingSpherePlain(body, first, c, r)) << round << " from " << first;
        }
        const float limit2 = r * r;
        for (int32_t first = 0; first <= surface; ++first) {
            uint64_t expected = 0;
            for (int32_t i = first; i < surface; ++i) {
                if (tb::LengthSquared(body.vertices[i].world - c) < limit2) expected |= uint64_t{1} << i;
            }
            ASSERT_EQ(expected, tb::VerticesNearPoint(body, first, c, limit2)) << round << " from " << first;
            ASSERT_EQ(expected, tb::VerticesNearPointPlain(body, first, c, limit2)) << round << " from " << first;
        }
    }
}

// The edges' rows kept on a body follow its records, at every width the
// processor has: records written and the version bumped, as every writer
// does, give the answers of the records now, never of the rows before.
TEST(SphereLanesTest, KeptEdgeRowsFollowTheRecords) {
    Rng rng(11);
    for (int round = 0; round < 400; ++round) {
        const int32_t points = 1 + static_cast<int32_t>(rng.Next() % tb::kMaxMaskedRecords);
        const int32_t surface = 1 + static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(points));
        const int32_t edges = static_cast<int32_t>(rng.Next() % (tb::kMaxMaskedRecords + 1));
        tb::RigitBody body = RandomRecordsBody(rng, points, surface, edges);
        for (int move = 0; move < 4; ++move) {
            for (int query = 0; query < 4; ++query) {
                const Vec3f c = rng.Point(body.position, 25);
                const float r = rng.Uniform(0.5f, 25.0f);
                const int32_t first = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(edges + 1));
                const uint64_t expected = tb::EdgesTouchingSpherePlain(body, first, c, r);
                for (bool sixteen : {false, true}) {
                    tb::UseSixteenLanesForTesting(sixteen);
                    const uint64_t kept = tb::EdgesTouchingSphere(body, first, c, r);
                    tb::UseSixteenLanesForTesting(true);
                    ASSERT_EQ(expected, kept) << round << ", move " << move << (sixteen ? ", sixteen lanes" : "");
                }
            }
            // Half the records move a little, half jump.
            for (tb::VertexRecord& v : body.vertices) {
                v.world = rng.Next() % 2 ? v.world + Vec3f{0.001f, -0.002f, 0.0f} : rng.Point(body.position, 20);
            }
            body.recordsVersion += 1;
        }
    }
}

TEST(SphereLanesTest, ReportsItsPath) {
#if defined(__SSE2__) || defined(_M_X64)
    EXPECT_TRUE(tb::SphereLanesUseSse2());
#else
    RecordProperty("path", tb::SphereLanesUseSse2() ? "sse2" : "plain");
#endif
}

}  // namespace
