/*
 * Checks how a body made of four particles is held in shape, weighted, shifted and turned. The
 * tests start with a single edge between two points, then work on copies of one box body, so the
 * untouched original serves as the expected state. Shifts and turns are expected to change
 * particles alone, while the axes and position follow only after RestoreShape, so tests that look
 * at the turned frame call it first. The last test goes through the exported call and a body
 * appended to the world.
 */
#include "dynamics/mechanics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/geometry.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::Vec3f;
using tbtest::ExpectVecEq;
using tbtest::ExpectVecNear;

bool IsFinite(Vec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void ExpectBodyFinite(const tb::RigitBody& b) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(IsFinite(b.particles[i])) << "particle " << i;
    EXPECT_TRUE(IsFinite(b.axisX));
    EXPECT_TRUE(IsFinite(b.axisY));
    EXPECT_TRUE(IsFinite(b.axisZ));
    EXPECT_TRUE(IsFinite(b.position));
}

// Turns weights back into a point, the reverse of WeightsOfPoint. The sum is not divided by the
// total weight, so it gives a true point only when the weights add up to one.
Vec3f WeightedPoint(const tb::RigitBody& b, const tb::TetraWeights& w) {
    Vec3f sum{0, 0, 0};
    for (int i = 0; i < 4; ++i) sum = sum + w.w[i] * b.particles[i];
    return sum;
}

TEST(SolveEdgeTest, Cases) {
    struct Case {
        const char* name;
        Vec3f a, b;
        float restOffset;  // rest length = fast distance + offset
        float stiffness;
        float expectedGap;  // exact distance after the call
    };
    const std::vector<Case> cases = {
        {"2 too long closes by 2", {0, 0, 0}, {10, 0, 0}, -2, 1, 8},
        {"2 too short opens by 2", {0, 0, 0}, {0, 6, 0}, 2, 1, 8},
        {"half stiffness closes half the error", {1, 1, 1}, {1, 1, 11}, -2, 0.5f, 9},
    };
    for (const Case& c : cases) {
        Vec3f a = c.a, b = c.b;
        Vec3f mid = (a + b) * 0.5f;
        // Measuring the rest length with the fast distance makes the offset the whole error. In
        // the first case the ends are 10 apart and the offset is -2, so full stiffness leaves 8. A
        // move scaled by 0.18 % is off by about 0.0036, inside the 0.01 allowed.
        tb::SolveEdge(a, b, tb::FastDistance(c.a, c.b) + c.restOffset, c.stiffness);
        // Both ends move alike, along the edge; the fast distance reads
        // 0.18 % short, which scales the move.
        EXPECT_NEAR(c.expectedGap, tb::Length(b - a), 0.01f) << c.name;
        ExpectVecNear(mid, (a + b) * 0.5f, 1e-5f);
    }
}

TEST(SolveEdgeTest, AtRestLengthOrCoincidentNothingMoves) {
    Vec3f a{1.5f, -2, 7}, b{-3, 4.25f, 0.5f};
    Vec3f a0 = a, b0 = b;
    // The rest length must come from the fast distance here: the exact length differs slightly and
    // would leave a small error to correct, which the comparison without tolerance would catch.
    tb::SolveEdge(a, b, tb::FastDistance(a, b), 1.0f);
    ExpectVecEq(a0, a);
    ExpectVecEq(b0, b);

    // Coincident ends give no direction to push along, so they stay put although the rest length
    // asks for a gap of 5.
    Vec3f p{2, 3, 4}, q{2, 3, 4};
    tb::SolveEdge(p, q, 5.0f, 1.0f);
    ExpectVecEq({2, 3, 4}, p);
    ExpectVecEq({2, 3, 4}, q);
}

class MechanicsTest : public tbtest::WorldTest {
protected:
    void SetUp() override {
        tbtest::WorldTest::SetUp();
        tbtest::MakeBoxBody(box, centre, 1.0f);
    }
    // Off the origin on all three axes, so a result worked out about the origin instead of the
    // body's centre shows up.
    const Vec3f centre{5, 2, -3};
    tb::RigitBody box;
};

TEST_F(MechanicsTest, FreshTetrahedronHasTheWorldFrameAndTheRightOrientation) {
    ExpectVecNear({1, 0, 0}, box.axisX, 1e-5f);
    ExpectVecNear({0, 1, 0}, box.axisY, 1e-5f);
    ExpectVecNear({0, 0, 1}, box.axisZ, 1e-5f);
    ExpectVecNear(centre, box.position, 1e-5f);
    const Vec3f* p = box.particles;
    // The sign of this triple product tells the two mirror forms of the tetrahedron apart;
    // swapping any two particles would make it positive.
    EXPECT_LT(tb::Dot(p[1] - p[0], tb::Cross(p[2] - p[0], p[3] - p[0])), 0.0f);
    // Restoring again leaves an already regular tetrahedron in place.
    tb::RigitBody again = box;
    tb::RestoreShape(again);
    for (int i = 0; i < 4; ++i) ExpectVecNear(box.particles[i], again.particles[i], 1e-4f);
}

TEST_F(MechanicsTest, RestoreShapeSolvesTheEdgesInItsOrderInOnePass) {
    // Two particles are displaced so that the edges have real errors to solve; on a regular
    // tetrahedron a different order would hardly show.
    box.particles[1] = box.particles[1] + Vec3f{0.4f, -0.3f, 0.2f};
    box.particles[3] = box.particles[3] + Vec3f{-0.2f, 0.5f, 0.1f};
    tb::RigitBody byHand = box;
    Vec3f* p = byHand.particles;
    // Each of the six edges appears once. A solve moves both ends, and the next edge starts from
    // the moved particles, so another order gives other results.
    const int order[6][2] = {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}};
    for (const auto& e : order) tb::SolveEdge(p[e[0]], p[e[1]], byHand.edgeLength, 1.0f);

    tb::RestoreShape(box);
    for (int i = 0; i < 4; ++i) ExpectVecEq(p[i], box.particles[i]);
    // Z and X run along two opposite edges, 2 to 1 and 0 to 3, which share no particle and are
    // perpendicular in a regular tetrahedron. Y is their cross product and the position is the
    // plain mean, all taken after the edges are solved.
    ExpectVecEq(tb::Normalize(p[1] - p[2]), box.axisZ);
    ExpectVecEq(tb::Normalize(p[3] - p[0]), box.axisX);
    ExpectVecEq(tb::NormalizedCross(box.axisZ, box.axisX), box.axisY);
    ExpectVecEq((p[0] + p[1] + p[2] + p[3]) * 0.25f, box.position);
}

TEST_F(MechanicsTest, LostFrameKeepsThePreviousAxesAndStaysFinite) {
    // A right-handed set of unit vectors unlike the box's own frame, so a kept axis cannot be
    // confused with a recomputed one.
    const Vec3f oldX{0.6f, 0.8f, 0}, oldY{0, 0, 1}, oldZ{0.8f, -0.6f, 0};
    struct Case {
        const char* name;
        Vec3f p[4];
        bool keepsX, keepsY, keepsZ;
    };
    const std::vector<Case> cases = {
        {"all four coincide", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, true, true, true},
        // On one line: the edges stay on it, the cross product is zero.
        {"all on one line", {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, true, false},
    };
    for (const Case& c : cases) {
        tb::RigitBody b = box;
        for (int i = 0; i < 4; ++i) b.particles[i] = c.p[i];
        b.axisX = oldX;
        b.axisY = oldY;
        b.axisZ = oldZ;
        tb::RestoreShape(b);
        ExpectBodyFinite(b);
        // Compared both ways: an axis marked as kept must be unchanged, and one that can still be
        // computed must differ from the old value.
        EXPECT_EQ(c.keepsX, b.axisX == oldX) << c.name;
        EXPECT_EQ(c.keepsY, b.axisY == oldY) << c.name;
        EXPECT_EQ(c.keepsZ, b.axisZ == oldZ) << c.name;
    }
    // A zero rest length pulls every edge to nothing, pass after pass:
    // the axes stay unit vectors all the way down.
    tb::RigitBody shrunk = box;
    shrunk.edgeLength = 0;
    for (int n = 0; n < 300; ++n) {
        tb::RestoreShape(shrunk);
        ExpectBodyFinite(shrunk);
        for (Vec3f axis : {shrunk.axisX, shrunk.axisY, shrunk.axisZ}) {
            ASSERT_NEAR(1.0f, tb::Length(axis), 1e-5f) << n;
        }
    }
}

TEST_F(MechanicsTest, WeightsOfParticlesCentreAndOtherPoints) {
    for (int k = 0; k < 4; ++k) {
        tb::TetraWeights w = tb::WeightsOfPoint(box, box.particles[k]);
        // The height comes from the fast rest length, 0.18 % short.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(i == k ? 1.0f : 0.0f, w.w[i], 2e-3f) << k << i;
    }
    tb::TetraWeights c = tb::WeightsOfPoint(box, box.position);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(0.25f, c.w[i], 1e-3f);

    // Points inside and outside the tetrahedron: the weights sum to one and
    // reproduce them up to the same short reading.
    for (Vec3f offset : {Vec3f{0.3f, -0.2f, 0.1f}, Vec3f{4, 5, -6}, Vec3f{-10, 0, 0}}) {
        Vec3f point = box.position + offset;
        tb::TetraWeights w = tb::WeightsOfPoint(box, point);
        EXPECT_NEAR(1.0f, w.w[0] + w.w[1] + w.w[2] + w.w[3], 1e-6f);
        // The error is relative, so the tolerance grows with the distance from particle 0: a point
        // 10 away may be off by 0.02.
        ExpectVecNear(point, WeightedPoint(box, w), 2e-3f * tb::Length(point - box.particles[0]));
    }
}

TEST_F(MechanicsTest, ShiftPointMovesTheWeightedPointByTheDisplacement) {
    const Vec3f d{0.5f, -1.25f, 2};
    tb::RigitBody centred = box;
    // Equal weights must carry the full displacement to every particle. A share of each weight
    // over the sum of squared weights fits this: 0.25 / (4 * 0.0625) = 1. With all the weight on
    // one particle the share is again 1, and the others stay.
    tb::ShiftPoint(centred, {{0.25f, 0.25f, 0.25f, 0.25f}}, d);
    for (int i = 0; i < 4; ++i) ExpectVecEq(box.particles[i] + d, centred.particles[i]);

    tb::RigitBody atP2 = box;
    tb::ShiftPoint(atP2, {{0, 0, 1, 0}}, d);
    for (int i = 0; i < 4; ++i) {
        ExpectVecEq(i == 2 ? box.particles[i] + d : box.particles[i], atP2.particles[i]);
    }

    // A surface vertex lands on its target; the frame is left for the caller.
    tb::RigitBody moved = box;
    const tb::TetraWeights& w = box.vertices[5].weights;
    tb::ShiftPoint(moved, w, d);
    ExpectVecNear(WeightedPoint(box, w) + d, WeightedPoint(moved, w), 1e-5f);
    ExpectVecEq(box.axisX, moved.axisX);
    ExpectVecEq(box.position, moved.position);
    for (int i = 0; i < 4; ++i) ExpectVecEq(box.previous[i], moved.previous[i]);
}

TEST_F(MechanicsTest, ShiftPointWithUnusableWeightsMovesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both extremes concern the squares in float: 1e-30 squared is 1e-60, below the smallest
    // float, and 2e19 squared is 4e38, above the largest, about 3.4e38.
    const std::vector<tb::TetraWeights> bad = {
        {{0, 0, 0, 0}},
        {{1e-30f, 0, -1e-30f, 0}},  // squares underflow to zero
        {{nan, 0.5f, 0.5f, 0}},
        {{inf, 0, 0, 0}},
        {{2e19f, 0, 0, 0}},  // squares overflow
    };
    for (const tb::TetraWeights& w : bad) {
        tb::RigitBody b = box;
        tb::ShiftPoint(b, w, {1, 2, 3});
        for (int i = 0; i < 4; ++i) ExpectVecEq(box.particles[i], b.particles[i]);
    }
}

TEST_F(MechanicsTest, TurnByZeroAndByAQuarterAboutOwnX) {
    tb::RigitBody still = box;
    // The pivot lies away from the centre, so the offset to it has to be taken off and put back;
    // the tolerance covers that rounding.
    tb::TurnBodyAboutPoint(still, {1, 2, 3}, {0, 0, 0});
    for (int i = 0; i < 4; ++i) ExpectVecNear(box.particles[i], still.particles[i], 1e-5f);

    tb::RigitBody turned = box;
    tb::TurnBodyAboutPoint(turned, box.position, {90, 0, 0});
    // Only the particles change until the caller restores the frame.
    ExpectVecEq(box.axisY, turned.axisY);
    ExpectVecEq(box.position, turned.position);
    for (int i = 0; i < 4; ++i) ExpectVecEq(box.previous[i], turned.previous[i]);
    tb::RestoreShape(turned);
    ExpectVecNear(box.position, turned.position, 1e-5f);
    ExpectVecNear({1, 0, 0}, turned.axisX, 1e-4f);
    // A positive turn about x takes +y to +z and +z to -y.
    ExpectVecNear({0, 0, 1}, turned.axisY, 1e-4f);
    ExpectVecNear({0, -1, 0}, turned.axisZ, 1e-4f);
}

TEST_F(MechanicsTest, NinetyDegreesIsTheLibrarysDegreeFactor) {
    // 90 * 0.017453 = 1.57077 rad, short of a quarter turn by 2.6e-5.
    tb::RigitBody turned = box;
    tb::TurnBodyAboutPoint(turned, box.position, {0, 0, 90});
    Vec3f r = box.particles[0] - box.position;  // p0 lies in the x-y plane
    // Multiplied in float first and widened afterwards, so the expected angle keeps the float
    // rounding while sine and cosine are taken in double.
    double angle = double(90.0f * 0.017453f);
    Vec3f expected = box.position + Vec3f{float(r.x * std::cos(angle) - r.y * std::sin(angle)),
                                          float(r.x * std::sin(angle) + r.y * std::cos(angle)), r.z};
    ExpectVecNear(expected, turned.particles[0], 5e-6f);
    Vec3f quarter = box.position + Vec3f{-r.y, r.x, r.z};
    // The missing 2.6e-5 rad moves the particle by that angle times its distance from the axis, so
    // this bound needs a distance above about 1.5. It is eight times the tolerance above, which
    // keeps the two results distinguishable.
    EXPECT_GT(tb::Length(turned.particles[0] - quarter), 4e-5f);
}

TEST_F(MechanicsTest, TurnsApplyXThenYThenZAboutTheAxesBeforeTheTurn) {
    tb::RigitBody b = box;
    // These angles separate the possible orders. Turning about y first would leave up where it is
    // and end at +z; turning second about the already turned y axis would also leave it at +z.
    // Only x first, then the old y, ends at +x.
    tb::TurnBodyAboutPoint(b, box.position, {90, 90, 0});
    tb::RestoreShape(b);
    // Up goes to +z about x, then +z goes to +x about the old y axis.
    ExpectVecNear({1, 0, 0}, b.axisY, 1e-4f);
    ExpectVecNear(box.position, b.position, 1e-5f);

    // A body whose axes have no direction yet is not turned about them.
    tb::RigitBody frameless = box;
    frameless.axisX = frameless.axisY = frameless.axisZ = {0, 0, 0};
    tb::TurnBodyAboutPoint(frameless, box.position, {30, 40, 50});
    ExpectBodyFinite(frameless);
    for (int i = 0; i < 4; ++i) ExpectVecNear(box.particles[i], frameless.particles[i], 1e-5f);
}

TEST_F(MechanicsTest, AddSpeedExportShiftsAllParticlesAndNothingElse) {
    tb::RigitNode* node = tbtest::AppendBoxBody({0, 10, 0}, 1.0f);
    tb::RigitBody before = node->body;
    // A nonzero count, so that a call resetting it would be noticed.
    node->body.restFrames = 7;
    // All three values are exact in float, so converting from double adds no rounding to the
    // comparisons below.
    TB_Vec3d delta{0.5, -0.25, 2.0};
    TB_SetRigitAddSpd(node->body.id, &delta);
    for (int i = 0; i < 4; ++i) {
        ExpectVecEq(before.particles[i] + Vec3f{0.5f, -0.25f, 2}, node->body.particles[i]);
        // With the previous positions left alone, the gap between each particle and its previous
        // position grows by exactly the delta.
        ExpectVecEq(before.previous[i], node->body.previous[i]);
    }
    EXPECT_EQ(7, node->body.restFrames);
    ExpectVecEq(before.position, node->body.position);

    // The particle must still show one shift, not two, after a call with an id that matches
    // nothing.
    TB_SetRigitAddSpd(node->body.id + 1, &delta);  // no such body
    ExpectVecEq(before.particles[0] + Vec3f{0.5f, -0.25f, 2}, node->body.particles[0]);
}

}  // namespace
