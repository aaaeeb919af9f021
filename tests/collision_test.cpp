// Contact between two bodies: the call's own filter and wake-up, vertex
// contacts (core points, the correction, friction, the cut to length 1,
// the mass share), the four-contacts-per-phase limit, and edge contacts
// of a stick through an edge or a corner of a box.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/collide_pair.h"
#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "support/body_maker.h"
#include "support/test_support.h"

namespace {

using tb::RigitBody;
using tb::Vec3f;

constexpr float kHalf = 5.0f;  // the box B: side 10, centred at the origin

void ExpectVecNear(Vec3f actual, Vec3f expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " z";
}

bool SameParticles(const RigitBody& a, const RigitBody& b) {
    for (int i = 0; i < 4; ++i) {
        if (a.particles[i] != b.particles[i]) return false;
    }
    return true;
}

float SumOfSquaredWeights(const tb::TetraWeights& w) {
    return w.w[0] * w.w[0] + w.w[1] * w.w[1] + w.w[2] * w.w[2] + w.w[3] * w.w[3];
}

// How far a body's centre moves when the point at `at` is shifted by
// `shift`: the shift is spread over the particles with the point's weights
// (each particle by w_i / sum w^2 of it), and restoring the shape keeps the
// centre of the particles where it is.
Vec3f CentreMoveFor(const RigitBody& body, Vec3f at, Vec3f shift) {
    const float sum = SumOfSquaredWeights(tb::WeightsOfPoint(body, at));
    return shift * (0.25f / sum);
}

// Adds an inner vertex record (a point of the chain inside the body).
void AddInnerVertex(RigitBody& body, Vec3f world) {
    tb::VertexRecord record;
    record.world = world;
    record.local = world - body.position;
    record.weights = tb::WeightsOfPoint(body, world);
    body.vertices.push_back(record);
    body.pointCount += 1;
}

class CollidePairTest : public tbtest::WorldTest {
protected:
    void SetUp() override {
        tbtest::WorldTest::SetUp();
        tbtest::MakeBoxBody(box, {0, 0, 0}, kHalf);
        box.groupId = 1;
    }
    // A body with surface vertices at the given world points, carried by a
    // tetrahedron centred on `centre`, in a group of its own.
    static void MakeProbe(RigitBody& probe, Vec3f centre, const std::vector<Vec3f>& points) {
        std::vector<Vec3f> local;
        for (Vec3f p : points) local.push_back(p - centre);
        tbtest::MakeBody(probe, centre, local, {});
        probe.groupId = 2;
    }
    // A stick: two surface vertices joined by one edge.
    static void MakeStick(RigitBody& stick, Vec3f centre, Vec3f e0, Vec3f e1) {
        MakeProbe(stick, centre, {e0, e1});
        stick.edges = {{0, 1}};
        stick.edgeCount = 1;
    }
    RigitBody box;
};

TEST_F(CollidePairTest, BoxFixtureFacesOutwards) {
    for (const tb::TriangleIndices& t : box.triangles) {
        const Vec3f v0 = box.vertices[t.i[0]].world;
        const Vec3f v1 = box.vertices[t.i[1]].world;
        const Vec3f v2 = box.vertices[t.i[2]].world;
        const Vec3f centroid = (v0 + v1 + v2) * (1.0f / 3.0f);
        EXPECT_GT(tb::Dot(tb::TriangleNormal(v0, v1, v2), centroid), 0.0f);
    }
}

// The call's own filter and the wake-up, on bodies without a mesh: only
// the rest counters show whether the call got past the filter.
struct FilterCase {
    const char* name;
    float massA, massB;
    uint8_t flagA, flagB;
    bool sameGroup;
    float radiusA, radiusB;  // centres 5 apart
    float motionA, motionB;
    bool wakesA, wakesB;
};

class CollideFilter : public tbtest::WorldTest,
                      public ::testing::WithParamInterface<FilterCase> {};

TEST_P(CollideFilter, FilterPrecedesWakeUp) {
    const FilterCase& c = GetParam();
    RigitBody a;
    RigitBody b;
    a.mass = c.massA;
    b.mass = c.massB;
    a.flag = c.flagA;
    b.flag = c.flagB;
    a.groupId = 3;
    b.groupId = c.sameGroup ? 3 : 4;
    a.position = {0, 0, 0};
    b.position = {3, 4, 0};
    a.radius = c.radiusA;
    b.radius = c.radiusB;
    a.motion = c.motionA;
    b.motion = c.motionB;
    a.restFrames = 20;
    b.restFrames = 20;

    EXPECT_EQ(tb::CollidePair(a, b), 0);
    EXPECT_EQ(a.restFrames, c.wakesA ? 0 : 20);
    EXPECT_EQ(b.restFrames, c.wakesB ? 0 : 20);
}

const float kJustBelowWake = std::nextafter(0.3f, 0.0f);
const float kJustOverlapping = 2.000001f;  // the sum of the radii just above 5

INSTANTIATE_TEST_SUITE_P(
    Cases, CollideFilter,
    ::testing::Values(
        FilterCase{"BothMovingPass", 1, 1, 11, 11, false, 3, 3, 1, 1, true, true},
        FilterCase{"ImmovableBWithoutBit2", 1, 100, 9, 11, false, 3, 3, 1, 1, false, false},
        FilterCase{"ImmovableBWithBit2", 1, 100, 11, 9, false, 3, 3, 1, 1, true, true},
        FilterCase{"ImmovableAPartnerWithoutBit2", 100, 1, 11, 9, false, 3, 3, 1, 1, false,
                   false},
        FilterCase{"ImmovableAPartnerWithBit2", 100, 1, 9, 11, false, 3, 3, 1, 1, true, true},
        FilterCase{"Mass99IsNotImmovable", 1, 99, 9, 9, false, 3, 3, 1, 1, true, true},
        FilterCase{"SameGroupWithoutBit1", 1, 1, 10, 11, true, 3, 3, 1, 1, false, false},
        FilterCase{"OtherGroupWithoutBit1", 1, 1, 10, 10, false, 3, 3, 1, 1, true, true},
        FilterCase{"OnlyAsBit1Counts", 1, 1, 11, 10, true, 3, 3, 1, 1, true, true},
        FilterCase{"SpheresExactlyTouching", 1, 1, 11, 11, false, 2, 3, 1, 1, false, false},
        FilterCase{"SpheresJustOverlapping", 1, 1, 11, 11, false, kJustOverlapping, 3, 1, 1,
                   true, true},
        FilterCase{"MotionOfAExactlyWakes", 1, 1, 11, 11, false, 3, 3, 0.3f, 0, false, true},
        FilterCase{"MotionOfAJustBelow", 1, 1, 11, 11, false, 3, 3, kJustBelowWake, 0, false,
                   false},
        FilterCase{"MotionOfBExactlyWakes", 1, 1, 11, 11, false, 3, 3, 0, 0.3f, true, false}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// One vertex of a probe pushed into B's top face from above: the size and
// direction of the correction.
struct CorrectionCase {
    const char* name;
    float depth;          // of the vertex below B's top face
    Vec3f movedSinceStart;  // the vertex's movement in the current step
    float friction;
    Vec3f push;           // expected correction (A's contactPush)
};

class VertexCorrection : public CollidePairTest,
                         public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(VertexCorrection, PushAlongNormalWithFrictionMarginAndCut) {
    const CorrectionCase& c = GetParam();
    RigitBody probe;
    const Vec3f v = {0, kHalf - c.depth, 0};
    MakeProbe(probe, {0, 7, 0}, {v});
    probe.friction = c.friction;
    probe.startPoints[0] = v - c.movedSinceStart;
    box.mass = 100;  // moves only the probe

    EXPECT_EQ(tb::CollidePair(probe, box), 1);
    ExpectVecNear(probe.contactPush, c.push, 1e-4f, "push");
    EXPECT_TRUE(probe.flag & tb::kFlagTouchedImmovable);
    if (c.depth > 1.5f) {
        // Cut to length 1: the vertex needs further steps to leave B.
        EXPECT_LT(probe.vertices[0].world.y, kHalf - 0.5f);
    }
}

const float kInvLen = 1.0f / std::sqrt(1.0f + 2.05f * 2.05f);

INSTANTIATE_TEST_SUITE_P(
    Cases, VertexCorrection,
    ::testing::Values(
        CorrectionCase{"Shallow", 0.2f, {0, 0, 0}, 0.05f, {0, 0.25f, 0}},
        CorrectionCase{"SlidingVertexHeldBack", 0.2f, {1, 0, 0}, 0.05f, {-0.05f, 0.25f, 0}},
        CorrectionCase{"MovementAlongNormalIgnored", 0.2f, {0, -1, 0}, 0.05f, {0, 0.25f, 0}},
        CorrectionCase{"JustUnderOne", 0.94f, {0, 0, 0}, 0.05f, {0, 0.99f, 0}},
        CorrectionCase{"MarginTakesItOverOne", 0.96f, {0, 0, 0}, 0.05f, {0, 1, 0}},
        CorrectionCase{"TwoDeepCutToOne", 2.0f, {0, 0, 0}, 0.05f, {0, 1, 0}},
        CorrectionCase{"FrictionBeforeCut", 2.0f, {1, 0, 0}, 1.0f,
                       {-kInvLen, 2.05f * kInvLen, 0}}),
    [](const ::testing::TestParamInfo<CorrectionCase>& info) { return info.param.name; });

// The same shallow contact (push (0, 0.25, 0)) with different masses: who
// moves, by which share, and the bit of value 16.
struct ShareCase {
    const char* name;
    float massA, massB;
    float share;  // the part B takes
    bool aMoves, bMoves;
};

class ContactShare : public CollidePairTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ContactShare, LighterBodyMovesMore) {
    const ShareCase& c = GetParam();
    RigitBody probe;
    const Vec3f v = {0, kHalf - 0.2f, 0};
    MakeProbe(probe, {0, 7, 0}, {v});
    probe.mass = c.massA;
    box.mass = c.massB;
    const Vec3f push = {0, 0.25f, 0};
    const RigitBody probeBefore = probe;
    const RigitBody boxBefore = box;

    EXPECT_EQ(tb::CollidePair(probe, box), 1);

    if (c.aMoves) {
        ExpectVecNear(probe.position - probeBefore.position,
                      CentreMoveFor(probeBefore, v, push * (1.0f - c.share)), 2e-5f, "A");
        ExpectVecNear(probe.contactPush, push, 1e-4f, "contactPush");
    } else {
        EXPECT_TRUE(SameParticles(probe, probeBefore));
        EXPECT_EQ(probe.contactPush, (Vec3f{0, 0, 0}));
    }
    if (c.bMoves) {
        ExpectVecNear(box.position - boxBefore.position,
                      CentreMoveFor(boxBefore, v, push * -c.share), 2e-5f, "B");
    } else {
        EXPECT_TRUE(SameParticles(box, boxBefore));
    }
    EXPECT_EQ((probe.flag & tb::kFlagTouchedImmovable) != 0, c.massB > 99);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactShare,
    ::testing::Values(ShareCase{"EqualMasses", 1, 1, 0.5f, true, true},
                      ShareCase{"ThreeAndOne", 3, 1, 0.75f, true, true},
                      ShareCase{"SumBelowTenthSharesHalf", 0.04f, 0.05f, 0.5f, true, true},
                      ShareCase{"MasslessPair", 0, 0, 0.5f, true, true},
                      ShareCase{"ImmovableB", 1, 100, 1.0f / 101.0f, true, false},
                      ShareCase{"BOfMass99NotMoved", 1, 99, 0.01f, true, false},
                      ShareCase{"ImmovableA", 100, 1, 100.0f / 101.0f, false, true},
                      ShareCase{"AOfMass99NotMoved", 99, 1, 0.99f, false, true},
                      ShareCase{"BothOfMass99", 99, 99, 0.5f, false, false}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return info.param.name; });

// A vertex near B's top-right edge: seen from the probe's centre above B
// the segment enters through the top face; seen from an inner vertex to
// its right it enters through the right face.
TEST_F(CollidePairTest, CorePointIsPositionOrNearestInnerVertex) {
    const Vec3f v = {4.8f, 4.9f, 0};
    for (bool withInner : {false, true}) {
        RigitBody probe;
        MakeProbe(probe, {0, 8, 0}, {v});
        if (withInner) {
            AddInnerVertex(probe, {8, 4.9f, 0});
            AddInnerVertex(probe, {9, 4.9f, 0});
            probe.vertexInner = {1};
        }
        box.mass = 100;
        EXPECT_EQ(tb::CollidePair(probe, box), 1) << withInner;
        const Vec3f expected = withInner ? Vec3f{0.25f, 0, 0} : Vec3f{0, 0.15f, 0};
        ExpectVecNear(probe.contactPush, expected, 1e-4f, withInner ? "inner" : "position");
        tbtest::MakeBoxBody(box, {0, 0, 0}, kHalf);
    }
}

// Several vertices just inside B's top face and, through B's top-right
// edge, a stick that makes one edge contact. Masses 99 and 99 so that
// nothing moves and every contact is counted as it stands.
struct PhaseLimitCase {
    int verticesInside;
    float massA;
    int32_t expected;
};

class PhaseLimit : public CollidePairTest,
                   public ::testing::WithParamInterface<PhaseLimitCase> {};

TEST_P(PhaseLimit, FourthVertexContactEndsTheCall) {
    const PhaseLimitCase& c = GetParam();
    const std::vector<Vec3f> inside = {
        {0, 4.8f, 0}, {1, 4.8f, 1}, {-1, 4.8f, 1}, {1, 4.8f, -1}, {-1, 4.8f, -1}};
    std::vector<Vec3f> points(inside.begin(), inside.begin() + c.verticesInside);
    points.push_back({3, 7, 0});
    points.push_back({7, 2, 0});
    RigitBody probe;
    MakeProbe(probe, {4, 8, 0}, points);
    probe.edges = {{c.verticesInside, c.verticesInside + 1}};
    probe.edgeCount = 1;
    probe.mass = c.massA;
    box.mass = c.massA == 99 ? 99.0f : 1.0f;
    const RigitBody probeBefore = probe;

    EXPECT_EQ(tb::CollidePair(probe, box), c.expected);
    EXPECT_TRUE(SameParticles(probe, probeBefore));
    EXPECT_FALSE(probe.flag & tb::kFlagTouchedImmovable);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhaseLimit,
                         ::testing::Values(PhaseLimitCase{2, 99, 3}, PhaseLimitCase{3, 99, 4},
                                           PhaseLimitCase{4, 99, 4}, PhaseLimitCase{5, 99, 4},
                                           // An immovable A has no edge phase.
                                           PhaseLimitCase{2, 100, 2}));

// A stick whose ends lie outside B and which cuts through B near one of
// its edges (one fin crossed) or through a corner (two fins crossed).
struct Correction {
    Vec3f at;  // crossing point H
    Vec3f p;   // correction, margin included
};

struct StickCase {
    const char* name;
    Vec3f centre, e0, e1;
    std::vector<Correction> corrections;
    float boxMass;  // the stick's mass is 1
};

class EdgeContact : public CollidePairTest, public ::testing::WithParamInterface<StickCase> {};

TEST_P(EdgeContact, CrossingPushedTowardsTheEdgeLine) {
    const StickCase& c = GetParam();
    RigitBody stick;
    MakeStick(stick, c.centre, c.e0, c.e1);
    box.mass = c.boxMass;
    const RigitBody stickBefore = stick;
    const RigitBody boxBefore = box;

    EXPECT_EQ(tb::CollidePair(stick, box), 1);

    const float share = 1.0f / (1.0f + c.boxMass);
    Vec3f stickMove = {0, 0, 0};
    Vec3f boxMove = {0, 0, 0};
    for (const Correction& k : c.corrections) {
        stickMove += CentreMoveFor(stickBefore, k.at, k.p * (1.0f - share));
        if (c.boxMass < 99) boxMove += CentreMoveFor(boxBefore, k.at, k.p * -share);
    }
    // The weights of the second crossing are taken after the first
    // correction; a few per cent of slack covers that.
    const float largest =
        std::sqrt(std::max(tb::LengthSquared(boxMove), tb::LengthSquared(stickMove)));
    const float tolerance = 1e-5f + 0.03f * largest;
    ExpectVecNear(stick.position - stickBefore.position, stickMove, tolerance, "stick");
    ExpectVecNear(box.position - boxBefore.position, boxMove, tolerance, "box");
    // Edge contacts add nothing to contactPush.
    EXPECT_EQ(stick.contactPush, (Vec3f{0, 0, 0}));
    EXPECT_EQ((stick.flag & tb::kFlagTouchedImmovable) != 0, c.boxMass > 99);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeContact,
    ::testing::Values(
        // Crosses the top face 0.4 and the right face 0.5 from the edge:
        // only the nearer crossing is corrected, whichever end comes first.
        StickCase{"OneFinNearerCrossingFirst", {4, 8, 0}, {3, 7, 0}, {7, 2, 0},
                  {{{4.6f, 5, 0}, {0.45f, 0, 0}}}, 1},
        StickCase{"OneFinNearerCrossingSecond", {4, 8, 0}, {7, 2, 0}, {3, 7, 0},
                  {{{4.6f, 5, 0}, {0.45f, 0, 0}}}, 1},
        StickCase{"OneFinImmovableBox", {4, 8, 0}, {3, 7, 0}, {7, 2, 0},
                  {{{4.6f, 5, 0}, {0.45f, 0, 0}}}, 100},
        // Through the corner region: top face, front pyramid, right face.
        StickCase{"TwoFins", {7, 7, 4.9f}, {3.6f, 6, 4.9f}, {6.6f, 3, 4.9f},
                  {{{4.6f, 5, 4.9f}, {0, 0, 0.15f}}, {{5, 4.6f, 4.9f}, {0, 0, 0.15f}}}, 1}),
    [](const ::testing::TestParamInfo<StickCase>& info) { return info.param.name; });

TEST_F(CollidePairTest, EdgeFinCrossingsPairsCrossingsWithEdges) {
    // One fin: both crossings are projected onto the top-right edge line.
    const Vec3f h1 = {4.6f, 5, 0};
    const Vec3f h2 = {5, 4.5f, 0};
    tb::FinCrossings one = tb::EdgeFinCrossings(box, {3, 7, 0}, {7, 2, 0}, h1, &h2);
    EXPECT_EQ(one.count, 1);
    ExpectVecNear(one.q1, {5, 5, 0}, 1e-4f, "q1");
    ExpectVecNear(one.q2, {5, 5, 0}, 1e-4f, "q2");

    // Two fins: the fin crossed nearer to E0 pairs with H1, whatever the
    // order of B's edges.
    const Vec3f g1 = {4.6f, 5, 4.9f};
    const Vec3f g2 = {5, 4.6f, 4.9f};
    for (bool reversed : {false, true}) {
        RigitBody b;
        tbtest::MakeBoxBody(b, {0, 0, 0}, kHalf);
        if (reversed) std::reverse(b.edges.begin(), b.edges.end());
        tb::FinCrossings two = tb::EdgeFinCrossings(b, {3.6f, 6, 4.9f}, {6.6f, 3, 4.9f}, g1, &g2);
        EXPECT_EQ(two.count, 2);
        ExpectVecNear(two.q1, {4.6f, 5, 5}, 1e-4f, "q1");
        ExpectVecNear(two.q2, {5, 4.6f, 5}, 1e-4f, "q2");
    }

    // A stick that passes beside every fin.
    EXPECT_EQ(tb::EdgeFinCrossings(box, {-7, 7, 0}, {7, 7, 0}, h1, nullptr).count, 0);
}

TEST_F(CollidePairTest, FinApexIsTheInnerVertexOfTheEdge) {
    // With an inner vertex far to the left as the apex of every fin, the
    // fin of the top-right edge leans low over the top face: a short
    // vertical stick above the face, which misses the fin to the centre,
    // now crosses it.
    const Vec3f e0 = {4, 6, 0};
    const Vec3f e1 = {4, 5.05f, 0};
    const Vec3f h = {4, 5.5f, 0};
    EXPECT_EQ(tb::EdgeFinCrossings(box, e0, e1, h, nullptr).count, 0);
    AddInnerVertex(box, {-40, 10, 0});
    AddInnerVertex(box, {-41, 10, 0});
    box.edgeInner.assign(box.edgeCount, 8);
    box.vertexInner.assign(box.vertexCount, 8);
    tb::FinCrossings fins = tb::EdgeFinCrossings(box, e0, e1, h, nullptr);
    EXPECT_EQ(fins.count, 1);
    ExpectVecNear(fins.q1, {5, 5, 0}, 1e-4f, "q1");
}

TEST(EdgeFinCrossingsDegenerate, EdgeWithCoincidingEndsGivesNoNaN) {
    // Rounding lets this segment cross the fin (R, R, T) of an edge whose
    // two ends lie at the same point R.
    const Vec3f r = {0x1.10bf8p+4f, 0x1.4b2b6cp+5f, -0x1.089fe8p+3f};
    const Vec3f t = {-0x1.11e3ap+2f, 0x1.779d7p+2f, -0x1.bb877p+2f};
    const Vec3f e0 = {-0x1.f9d40cp+2f, 0x1.9c075p+5f, -0x1.6003e4p+4f};
    const Vec3f e1 = {0x1.2012dep+5f, 0x1.5505p+4f, 0x1.75a154p+2f};
    Vec3f x;
    ASSERT_TRUE(tb::SegmentCrossesTriangle(e0, e1, r, r, t, &x));

    RigitBody b;
    b.vertices = {{r, {}, {}}, {r, {}, {}}};
    b.vertexCount = b.pointCount = 2;
    b.edges = {{0, 1}};
    b.edgeCount = 1;
    b.position = t;
    const tb::FinCrossings fins = tb::EdgeFinCrossings(b, e0, e1, x, &x);
    ASSERT_EQ(fins.count, 1);
    EXPECT_EQ(fins.q1, r);
    EXPECT_EQ(fins.q2, r);
}

}  // namespace
