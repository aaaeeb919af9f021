/*
 * Checks how one body is stepped: damped Verlet integration, the rest counter that puts it to
 * sleep, and the push from floor and walls with friction. The tests build box bodies by hand,
 * write the previous positions to give them a speed, run the update, and compare either with
 * worked numbers or with a second copy taken another way. The later tests hold the batched and the
 * ahead-of-turn updates to the plain one-body update, bit for bit. Gravity is a global switch in
 * the world, which several tests turn off to isolate a single effect.
 */
#include "dynamics/integration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dynamics/mechanics.h"
#include "dynamics/update_ahead.h"
#include "geom/geometry.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::Vec3f;
using tbtest::ExpectVecEq;
using tbtest::ExpectVecNear;

// Every field an update may write, compared bit for bit.
void ExpectSameState(const tb::RigitBody& a, const tb::RigitBody& b) {
    // Leaves out recordsVersion, so the tests of batched and ahead updates compare that
    // separately.
    for (int i = 0; i < 4; ++i) {
        ExpectVecEq(a.particles[i], b.particles[i]);
        ExpectVecEq(a.previous[i], b.previous[i]);
        ExpectVecEq(a.velocity[i], b.velocity[i]);
    }
    ExpectVecEq(a.axisX, b.axisX);
    ExpectVecEq(a.axisY, b.axisY);
    ExpectVecEq(a.axisZ, b.axisZ);
    ExpectVecEq(a.position, b.position);
    ExpectVecEq(a.contactPush, b.contactPush);
    EXPECT_EQ(a.motion, b.motion);
    EXPECT_EQ(a.restFrames, b.restFrames);
    // The sizes must agree before the loops index both lists. A failed ASSERT here leaves this
    // helper only; the calling test goes on.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) ExpectVecEq(a.vertices[i].world, b.vertices[i].world);
    ASSERT_EQ(a.startPoints.size(), b.startPoints.size());
    for (size_t i = 0; i < a.startPoints.size(); ++i) ExpectVecEq(a.startPoints[i], b.startPoints[i]);
}

// Gives every particle the velocity v for the next integration.
void SetVelocity(tb::RigitBody& b, Vec3f v) {
    // The integration takes a particle's speed from the distance to its previous position and
    // overwrites velocity with the result, so the speed has to be planted in previous. The first
    // step then moves by damping times v: 0.5 becomes 0.485 at 0.97.
    for (int i = 0; i < 4; ++i) b.previous[i] = b.particles[i] - v;
}

float LowestVertex(const tb::RigitBody& b) {
    // Reads the world coordinates of the surface vertices as last refreshed and needs at least one
    // record. Inner points past vertexCount are not looked at.
    float lowest = b.vertices[0].world.y;
    for (int32_t i = 1; i < b.vertexCount; ++i) lowest = std::fmin(lowest, b.vertices[i].world.y);
    return lowest;
}

class IntegrationTest : public tbtest::WorldTest {};

TEST_F(IntegrationTest, IntegrateIsDampedVerletThenGravity) {
    tb::RigitBody b;
    // The last argument is half the side: this box reaches from 49 to 51 in height.
    tbtest::MakeBoxBody(b, {0, 50, 0}, 1.0f);
    SetVelocity(b, {0.5f, 0, -1});
    tb::RigitBody before = b;
    tb::Integrate(b);
    for (int i = 0; i < 4; ++i) {
        Vec3f v = 0.97f * (before.particles[i] - before.previous[i]);
        // The stored velocity leaves gravity out. The 0.1 is taken from the position only, so it
        // reaches the velocity one step later, through the gap between particle and previous.
        ExpectVecEq(v, b.velocity[i]);
        ExpectVecEq(before.particles[i], b.previous[i]);
        Vec3f moved = before.particles[i] + v;
        ExpectVecEq({moved.x, moved.y - 0.1f, moved.z}, b.particles[i]);
    }
    // Motion is the sum of the four particle speeds after damping: sqrt(0.25 + 1) = 1.118, times
    // 0.97, times 4, gives about 4.34. That is far from quiet, so the rest counter stays at 0.
    EXPECT_NEAR(4 * 0.97f * std::sqrt(1.25f), b.motion, 1e-5f);
    EXPECT_EQ(0, b.restFrames);

    tb::gravitySwitch = false;
    tb::RigitBody off = before;
    tb::Integrate(off);
    for (int i = 0; i < 4; ++i) ExpectVecEq(before.particles[i] + off.velocity[i], off.particles[i]);
}

TEST_F(IntegrationTest, RestCounterCountsQuietIntegrationsSinceItsReset) {
    tb::gravitySwitch = false;
    tb::RigitBody b;
    tbtest::MakeBoxBody(b, {0, 50, 0}, 1.0f);
    // Without damping the speed set for a step is exactly the speed that step measures.
    b.damping = 1.0f;
    struct Step {
        float speed;  // per particle; motion is four times that
        int32_t restFramesAfter;
    };
    // The motions are 0.04, 0.8, 0.2, 0.28, 2 and 0. A lively step leaves the counter where it was
    // and does not reset it: after 0.8 it is still 1, and the next quiet step makes it 2.
    const std::vector<Step> steps = {
        {0.01f, 1}, {0.2f, 1}, {0.05f, 2}, {0.07f, 3}, {0.5f, 3}, {0.0f, 4},
    };
    for (const Step& s : steps) {
        SetVelocity(b, {s.speed, 0, 0});
        tb::Integrate(b);
        EXPECT_EQ(s.restFramesAfter, b.restFrames) << "speed " << s.speed;
    }
}

TEST_F(IntegrationTest, DroppedBodyComesToRestOnTheFloorAndSleeps) {
    tb::RigitBody b;
    tbtest::MakeBoxBody(b, {0, 3, 0}, 1.0f);
    int steps = 0;
    // The cap turns a body that keeps moving into a failed check below, not an endless loop.
    while (!tb::IsAsleep(b) && steps < 1000) {
        tb::UpdateBody(b);
        ++steps;
        ASSERT_GT(LowestVertex(b), -0.6f) << "fell through the floor at step " << steps;
    }
    ASSERT_TRUE(tb::IsAsleep(b));
    // The counter stops at the first value that counts as asleep, since later updates skip the
    // body.
    EXPECT_EQ(31, b.restFrames);
    // Lying on the floor: the floor lifts one vertex at a time, so the
    // lowest corners end a little below its plane, never far.
    EXPECT_NEAR(0.1f, LowestVertex(b), 0.05f);
    // Half the side, 1, above the floor plane at 0.1.
    EXPECT_NEAR(1.1f, b.position.y, 0.05f);
    EXPECT_GT(b.axisY.y, 0.99f);

    tb::RigitBody asleep = b;
    for (int n = 0; n < 50; ++n) tb::UpdateBody(b);
    ExpectSameState(asleep, b);
}

TEST_F(IntegrationTest, WithoutGravityADriftShrinksAndStopsAfterThe31stQuietStep) {
    tb::gravitySwitch = false;
    tb::RigitBody b;
    tbtest::MakeBoxBody(b, {0, 20, 0}, 1.0f);
    // The motion starts at 4 * 0.0485 = 0.194, already quiet, and only shrinks, so each of the 31
    // steps adds one to the counter.
    SetVelocity(b, {0.05f, 0, 0});
    const float startX = b.position.x;
    float speed = 0.05f;
    float expectedDrift = 0;
    for (int step = 1; step <= 31; ++step) {
        tb::UpdateBody(b);
        speed *= 0.97f;
        // Damping comes before the move, so the first step covers 0.0485, not 0.05. The 31 steps
        // add up to about 0.99.
        expectedDrift += speed;
        EXPECT_NEAR(speed, b.velocity[0].x, 1e-5f) << step;
        EXPECT_EQ(step, b.restFrames);
    }
    EXPECT_NEAR(expectedDrift, b.position.x - startX, 1e-3f);
    EXPECT_NEAR(20.0f, b.position.y, 1e-4f);
    tb::RigitBody stopped = b;
    tb::UpdateBody(b);
    ExpectSameState(stopped, b);
}

TEST_F(IntegrationTest, NoDampingAndNoGravityKeepsTheVelocity) {
    tb::RigitBody b;
    tbtest::MakeBoxBody(b, {0, 20, 0}, 1.0f);
    b.damping = 1.0f;
    b.gravity = 0;
    SetVelocity(b, {0.1f, 0, 0.05f});
    const Vec3f start = b.position;
    for (int n = 0; n < 400; ++n) tb::UpdateBody(b);
    // The motion is 4 * sqrt(0.01 + 0.0025) = 0.447 at every step, too lively to count as rest. If
    // it counted, the body would fall asleep after 31 steps and fall short of the 400 * 0.1 = 40
    // expected below.
    EXPECT_EQ(0, b.restFrames);
    for (int i = 0; i < 4; ++i) ExpectVecNear({0.1f, 0, 0.05f}, b.velocity[i], 1e-4f);
    ExpectVecNear(start + Vec3f{40, 0, 20}, b.position, 0.05f);
}

TEST_F(IntegrationTest, AsleepAndImmovableBodiesAreLeftEntirelyAlone) {
    struct Case {
        const char* name;
        float mass;
        int32_t restFrames;
    };
    const std::vector<Case> cases = {{"immovable", 100.0f, 0}, {"asleep", 1.0f, 31}};
    for (const Case& c : cases) {
        tb::RigitBody b;
        tbtest::MakeBoxBody(b, {0, 0.5f, 0}, 1.0f);  // half under the floor
        b.mass = c.mass;
        b.restFrames = c.restFrames;
        // Both a speed and a floor overlap are waiting to act, so an update that failed to skip
        // the body would change its state at once.
        SetVelocity(b, {1, 0, 0});
        tb::RigitBody before = b;
        for (int n = 0; n < 100; ++n) tb::UpdateBody(b);
        SCOPED_TRACE(c.name);
        ExpectSameState(before, b);
    }
    // Mass 99 itself still moves.
    tb::RigitBody heavy;
    tbtest::MakeBoxBody(heavy, {0, 20, 0}, 1.0f);
    heavy.mass = 99.0f;
    tb::UpdateBody(heavy);
    tb::UpdateBody(heavy);
    EXPECT_LT(heavy.position.y, 20.0f);
}

TEST_F(IntegrationTest, RefreshLeavesImmovableBodiesAndCoversInnerPoints) {
    tb::RigitBody b;
    tbtest::MakeBoxBody(b, {1, 2, 3}, 1.0f);
    b.vertices.push_back({{0, 0, 0}, {0.5f, 0, 0}, {}});  // an inner point
    // The counts differ in meaning: vertexCount stays at 8 for the surface corners, while
    // pointCount covers all records, and the refresh goes up to pointCount.
    b.pointCount = 9;
    tb::RefreshVertices(b);
    ExpectVecNear({1.5f, 2, 3}, b.vertices[8].world, 1e-5f);

    b.mass = 100.0f;
    // A marker no refresh would produce; it survives only if the immovable body is skipped.
    b.vertices[8].world = {7, 7, 7};
    tb::RefreshVertices(b);
    ExpectVecEq({7, 7, 7}, b.vertices[8].world);
}

TEST_F(IntegrationTest, BodyWithoutSurfaceVerticesFallsThroughTheFloor) {
    tb::RigitBody b;
    tbtest::MakeBoxBody(b, {0, 0.5f, 0}, 1.0f);
    // The records stay in place, but none of them is tested against the floor any more.
    b.vertexCount = 0;
    tb::RigitBody before = b;
    // Each drop is 0.97 times the one before plus 0.1, since the last drop comes back as speed:
    // 0.97 * 0.1 + 0.1 = 0.197, then 0.97 * 0.197 + 0.1 = 0.291.
    for (int n = 0; n < 5; ++n) tb::UpdateBody(b);
    // No vertex loop: nothing holds it. Free fall over five steps drops
    // 0.1 + 0.197 + 0.291 + 0.382 + 0.471.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(1.441f, before.particles[i].y - b.particles[i].y, 2e-3f);
    ExpectVecEq({0, 0, 0}, b.contactPush);
}

// The sliding part is the movement less its share along the normal, and friction times that part
// is taken off the push. In the slanted case (1, 0, 0) splits into (0.5, 0.5, 0) along the normal
// and (0.5, -0.5, 0) sliding; 0.05 of the latter, subtracted from no push, gives (-0.025, 0.025,
// 0).
TEST(ApplyVertexFrictionTest, RemovesTheFrictionShareOfTheSlidingPart) {
    struct Case {
        const char* name;
        Vec3f normal, moved, push, expected;
    };
    const std::vector<Case> cases = {
        {"floor", {0, 1, 0}, {0.4f, 0.3f, -0.2f}, {0, 0.05f, 0}, {-0.02f, 0.05f, 0.01f}},
        {"normal of any length", {0, 2, 0}, {0.4f, 0.3f, -0.2f}, {0, 0.05f, 0}, {-0.02f, 0.05f, 0.01f}},
        {"wall normal", {1, 0, 0}, {0.4f, 0.3f, -0.2f}, {0.1f, 0, 0}, {0.1f, -0.015f, 0.01f}},
        {"slanted", {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {-0.025f, 0.025f, 0}},
        {"no direction: all of it slides", {0, 0, 0}, {0.4f, 0.3f, -0.2f}, {0, 0, 0}, {-0.02f, -0.015f, 0.01f}},
    };
    for (const Case& c : cases) {
        tb::RigitBody b;
        b.friction = 0.05f;
        b.vertices = {{{5, 6, 7}, {}, {}}, {{5, 6, 7} , {}, {}}};
        // The movement is measured from the start point with the same index. Vertex 0 has a start
        // point of zero, so reading the wrong index would show up as a slide of (5, 6, 7).
        b.vertices[1].world = Vec3f{5, 6, 7} + c.moved;
        b.startPoints = {{0, 0, 0}, {5, 6, 7}};
        b.vertexCount = b.pointCount = 2;
        Vec3f push = c.push;
        Vec3f result = tb::ApplyVertexFriction(b, 1, c.normal, push);
        ExpectVecNear(c.expected, result, 1e-6f);
        // The push is changed in place as well as returned, and callers may use either.
        ExpectVecEq(result, push);
        SCOPED_TRACE(c.name);
    }
}

// A box at rest with gravity off whose vertex 0, the only one that meets
// floor and walls, is placed so that the update's own refresh puts it at an
// exact world coordinate.
class ExactPlacementTest : public tbtest::WorldTest {
protected:
    void SetUp() override {
        tbtest::WorldTest::SetUp();
        tb::gravitySwitch = false;
    }

    // The box centred on centre; vertex 0 will lie on the line through it.
    void MakeBox(Vec3f centre) {
        tbtest::MakeBoxBody(box, centre, 1.0f);
        SetVelocity(box, {0, 0, 0});
        // The other corners must not meet the planes: a box centred at height 0.1 reaches down to
        // -0.9, and one centred on a wall reaches 1 beyond it. Their pushes would hide the one
        // under test.
        box.vertexCount = 1;
    }

    // Chooses vertex 0's local position so that after the update's
    // integration (no velocity, so no move) and RestoreShape its world
    // coordinate is exactly target. Returns the body as the update will
    // have restored it.
    tb::RigitBody PlaceVertex(int component, float target) {
        auto coord = [component](Vec3f v) { return component == 0 ? v.x : component == 1 ? v.y : v.z; };
        auto setCoord = [component](Vec3f& v, float value) {
            (component == 0 ? v.x : component == 1 ? v.y : v.z) = value;
        };
        // The prediction runs on a copy, because restoring the shape may round the position and
        // axes a little away from those the box has now.
        tb::RigitBody predicted = box;
        tb::Integrate(predicted);
        tb::RestoreShape(predicted);
        Vec3f local{0, 0, 0};
        setCoord(local, target - coord(predicted.position));
        // The first guess can miss by a rounding step in BodyToWorld, so the local coordinate
        // moves one representable float at a time toward the target. The check after the loop
        // reports a target that was not reached within the cap.
        for (int n = 0; n < 100000; ++n) {
            float world = coord(tb::BodyToWorld(predicted, local));
            if (world == target) break;
            setCoord(local, std::nextafter(coord(local), world < target ? 1e9f : -1e9f));
        }
        EXPECT_EQ(target, coord(tb::BodyToWorld(predicted, local)));
        tb::VertexRecord& v = box.vertices[0];
        v.local = local;
        v.world = tb::BodyToWorld(box, local);
        v.weights = tb::WeightsOfPoint(box, v.world);
        box.startPoints[0] = v.world;
        return predicted;
    }

    // Where vertex 0 lies according to the particles as they are now. A floor or wall push shifts
    // the particles, so this shows its effect without waiting for the shape to be restored and the
    // records refreshed.
    Vec3f WeightedVertex() const {
        const tb::TetraWeights& w = box.vertices[0].weights;
        Vec3f sum{0, 0, 0};
        for (int i = 0; i < 4; ++i) sum = sum + w.w[i] * box.particles[i];
        return sum;
    }

    tb::RigitBody box;
};

TEST_F(ExactPlacementTest, WallsPushBackWhatLiesBeyondAndNothingOnThePlane) {
    struct Case {
        const char* name;
        int component;
        float target;
        Vec3f push;
    };
    const std::vector<Case> cases = {
        {"on +x", 0, 4000.0f, {0, 0, 0}},
        {"on -x", 0, -4000.0f, {0, 0, 0}},
        {"on +z", 2, 4000.0f, {0, 0, 0}},
        {"on -z", 2, -4000.0f, {0, 0, 0}},
        {"0.5 beyond +x", 0, 4000.5f, {-0.5f, 0, 0}},
        {"0.5 beyond -x", 0, -4000.5f, {0.5f, 0, 0}},
        {"0.5 beyond +z", 2, 4000.5f, {0, 0, -0.5f}},
        {"0.5 beyond -z", 2, -4000.5f, {0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3f centre{0, 20, 0};
        (c.component == 0 ? centre.x : centre.z) = c.target + 0.001f;
        MakeBox(centre);
        tb::RigitBody restored = PlaceVertex(c.component, c.target);
        tb::UpdateBody(box);
        Vec3f weightedRestored{0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            weightedRestored = weightedRestored + box.vertices[0].weights.w[i] * restored.particles[i];
        }
        if (c.push == Vec3f{0, 0, 0}) {
            // On the plane itself the particles must be untouched to the last bit; even a push of
            // rounding size would fail.
            for (int i = 0; i < 4; ++i) ExpectVecEq(restored.particles[i], box.particles[i]);
        } else {
            // Neighbouring floats near 4000 are about 0.00024 apart, so the weighted sums can
            // agree only roughly.
            ExpectVecNear(weightedRestored + c.push, WeightedVertex(), 1e-3f);
        }
        ExpectVecEq({0, 0, 0}, box.contactPush);  // walls do not count as contact
    }
}

TEST_F(ExactPlacementTest, FloorLiftsWhatLiesBelowAndNothingOnThePlane) {
    MakeBox({0, 0.1f, 0});
    tb::RigitBody restored = PlaceVertex(1, 0.1f);
    tb::UpdateBody(box);
    for (int i = 0; i < 4; ++i) ExpectVecEq(restored.particles[i], box.particles[i]);
    ExpectVecEq({0, 0, 0}, box.contactPush);

    MakeBox({0, 0.05f, 0});
    PlaceVertex(1, 0.05f);
    Vec3f weightedBefore = WeightedVertex();
    tb::UpdateBody(box);
    // A vertex at rest barely slides: the push is 0.05 straight up.
    ExpectVecNear({0, 0.05f, 0}, box.contactPush, 1e-6f);
    // Exact equality can be asked for because PlaceVertex put the vertex at exactly 0.05f, leaving
    // the floor a single subtraction.
    EXPECT_EQ(0.1f - 0.05f, box.contactPush.y);
    ExpectVecNear(weightedBefore + Vec3f{0, 0.05f, 0}, WeightedVertex(), 1e-4f);
}

TEST_F(ExactPlacementTest, FloorFrictionHoldsBackASlidingVertex) {
    MakeBox({0, 0.05f, 0});
    PlaceVertex(1, 0.05f);
    // Set after placing, since PlaceVertex predicts for a box at rest. The velocity is level, so
    // the height stays at 0.05 and the lift is still 0.05.
    SetVelocity(box, {0.2f, 0, -0.1f});
    tb::UpdateBody(box);
    // It slid by 0.97 * (0.2, 0, -0.1) since the update began; it is lifted
    // back to the floor from wherever the slide took it.
    ExpectVecNear({-0.05f * 0.194f, 0.05f, -0.05f * -0.097f}, box.contactPush, 1e-4f);
}

TEST_F(IntegrationTest, AddSpeedOnAnAsleepBodyMovesItOnceAndItStaysAsleep) {
    tb::gravitySwitch = false;
    // TB_SetRigitAddSpd finds its body by id, so this one has to be in the world's list, unlike
    // the local bodies used above.
    tb::RigitNode* node = tbtest::AppendBoxBody({0, 20, 0}, 1.0f);
    tb::RigitBody& b = node->body;
    b.restFrames = 31;
    tb::RigitBody before = b;
    TB_Vec3d delta{0.5, 0, -0.25};
    TB_SetRigitAddSpd(b.id, &delta);
    // The call moves the particles and not their previous positions. That gap waits as speed until
    // the body is next integrated.
    for (int i = 0; i < 4; ++i) ExpectVecEq(before.particles[i] + Vec3f{0.5f, 0, -0.25f}, b.particles[i]);
    tb::RigitBody shifted = b;
    for (int n = 0; n < 10; ++n) tb::UpdateBody(b);
    ExpectSameState(shifted, b);
    EXPECT_EQ(31, b.restFrames);

    // Once woken, the first integration turns the shift into velocity.
    b.restFrames = 0;
    tb::UpdateBody(b);
    for (int i = 0; i < 4; ++i) ExpectVecNear({0.97f * 0.5f, 0, 0.97f * -0.25f}, b.velocity[i], 1e-5f);
}

TEST_F(IntegrationTest, AddSpeedOnAnImmovableBodyMovesItOnceOnly) {
    tb::RigitNode* node = tbtest::AppendBoxBody({0, 20, 0}, 1.0f);
    tb::RigitBody& b = node->body;
    b.mass = 100.0f;
    tb::RigitBody before = b;
    TB_Vec3d delta{0, 3, 0};
    TB_SetRigitAddSpd(b.id, &delta);
    for (int n = 0; n < 10; ++n) tb::UpdateBody(b);
    for (int i = 0; i < 4; ++i) {
        ExpectVecEq(before.particles[i] + Vec3f{0, 3, 0}, b.particles[i]);
        // An immovable body is not integrated, so the shift never turns into velocity.
        ExpectVecEq(before.velocity[i], b.velocity[i]);
    }
}

}  // namespace

namespace {

// Bodies the update treats differently: free, on and under the floor,
// beyond a wall, spinning, asleep, immovable, with fewer vertices (a
// cube's first four) and with inner points.
std::vector<std::pair<const char*, tb::RigitBody>> UpdateCases() {
    std::vector<std::pair<const char*, tb::RigitBody>> cases;
    // The reference points into the vector and may dangle after the next add, so each one is used
    // up before another case is added.
    auto add = [&](const char* name, Vec3f centre, Vec3f velocity) -> tb::RigitBody& {
        tb::RigitBody b;
        tbtest::MakeBoxBody(b, centre, 10.0f);
        SetVelocity(b, velocity);
        cases.emplace_back(name, b);
        return cases.back().second;
    };
    add("falling", {0, 60, 0}, {0.3f, 0, -0.2f});
    // The bottom starts at 0.5 and the first step takes it down by 0.97 * 1.5 + 0.1 = 1.555,
    // through the floor plane.
    add("landing", {40, 10.5f, 0}, {0, -1.5f, 0});
    add("under the floor", {-40, 4, 0}, {0.5f, 0, 0});
    // Reaches 4005 in x and -4005 in z, so two walls act in the same update.
    add("beyond the wall", {3995, 30, -3995}, {1, 0, -1});
    tb::RigitBody& spinning = add("spinning", {0, 30, 50}, {0, 0, 0});
    // Unequal particle speeds make the body turn and strain its shape, which gives the shape
    // restoring real work.
    spinning.previous[0] = spinning.previous[0] + Vec3f{0.4f, 0, 0};
    spinning.previous[3] = spinning.previous[3] - Vec3f{0, 0.3f, 0.2f};
    // Placed with its bottom at -1 and given a speed, so a missed skip would be visible.
    add("asleep", {0, 9, -50}, {0, -1, 0}).restFrames = tb::kSleepFrames + 1;
    add("immovable", {50, 5, 50}, {0, -1, 0}).mass = 100.0f;
    tb::RigitBody& few = add("four vertices", {-50, 12, 50}, {0, -1, 0.2f});
    few.vertexCount = 4;
    tb::RigitBody& inner = add("inner points", {-50, 30, -50}, {0.1f, -0.5f, 0});
    inner.vertices.push_back({{0, 0, 0}, {2.5f, 0, 0}, {}});
    inner.vertices.push_back({{0, 0, 0}, {0, -3, 1}, {}});
    inner.pointCount = 10;
    return cases;
}

}  // namespace

// Updates taken side by side leave the bodies as one update after the
// other does, bit for bit, step after step: every pair and every triple of
// kinds, as many quadruples, and longer lists.
TEST_F(IntegrationTest, BodiesSideBySideAsOneAfterTheOther) {
    const auto cases = UpdateCases();
    const int32_t n = static_cast<int32_t>(cases.size());
    std::vector<std::vector<int32_t>> groups;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            groups.push_back({i, j});
            for (int32_t k = 0; k < n; ++k) {
                groups.push_back({i, j, k});
                // The fourth kind is computed from the other three to avoid a fourth loop: 1, 2, 3
                // give 14 % 9 = 5, the sleeping body.
                groups.push_back({i, j, k, (i + 2 * j + 3 * k) % n});
            }
        }
        // Longer lists, up to the most taken together.
        for (int32_t size = 5; size <= tb::kMostUpdatedTogether; ++size) {
            for (int32_t stride = 1; stride <= 2; ++stride) {
                std::vector<int32_t> group;
                // Wraps round the nine kinds: start 7 with stride 2 gives 7, 0, 2, 4, 6.
                for (int32_t m = 0; m < size; ++m) group.push_back((i + stride * m) % n);
                groups.push_back(group);
            }
        }
    }
    for (const std::vector<int32_t>& group : groups) {
        std::string names;
        for (int32_t c : group) names += std::string(cases[c].first) + "; ";
        SCOPED_TRACE(names);
        const int32_t count = static_cast<int32_t>(group.size());
        tb::RigitBody together[tb::kMostUpdatedTogether], apart[tb::kMostUpdatedTogether];
        tb::RigitBody* list[tb::kMostUpdatedTogether];
        for (int32_t j = 0; j < count; ++j) {
            together[j] = apart[j] = cases[group[j]].second;
            list[j] = &together[j];
        }
        for (int step = 0; step < 40; ++step) {
            tb::UpdateBodiesTogether(list, count);
            for (int32_t j = 0; j < count; ++j) tb::UpdateBody(apart[j]);
        }
        for (int32_t j = 0; j < count; ++j) {
            ExpectSameState(apart[j], together[j]);
            EXPECT_EQ(apart[j].recordsVersion, together[j].recordsVersion);
        }
    }
    // One body given twice is updated twice, one update after the other.
    tb::RigitBody once = cases[0].second, ref = cases[0].second;
    // Computing both entries from the same starting state would lose one step; the second must see
    // the result of the first.
    tb::RigitBody* twice[2] = {&once, &once};
    tb::UpdateBodiesTogether(twice, 2);
    tb::UpdateBody(ref);
    tb::UpdateBody(ref);
    ExpectSameState(ref, once);
}

// Updates made ahead are taken over only while what they read is
// unchanged; either way every body ends as its own update leaves it. The
// change comes at the first or at a later body ahead, before its turn;
// when an update ahead is refused, the later ones are dropped with it.
TEST_F(IntegrationTest, UpdateAheadIsTakenOnlyWhileItsInputsHold) {
    struct Change {
        const char* name;
        bool taken;
        void (*apply)(tb::RigitBody&);
    };
    // The tiny correction moves one coordinate by a single float step, so the inputs must be
    // compared exactly, without a tolerance.
    const std::vector<Change> changes = {
        {"nothing", true, [](tb::RigitBody&) {}},
        {"a correction", false,
         [](tb::RigitBody& b) { tb::ShiftPoint(b, b.vertices[2].weights, Vec3f{0, 0.25f, 0}); }},
        {"a tiny correction", false, [](tb::RigitBody& b) { b.particles[1].x = std::nextafter(b.particles[1].x, 1e9f); }},
        {"records refreshed at a new frame", false,
         [](tb::RigitBody& b) {
             b.position = b.position + Vec3f{0, 0, 0.5f};
             tb::RefreshVertices(b);
         }},
        {"a refresh that writes nothing", true, [](tb::RigitBody& b) { tb::RefreshVertices(b); }},
        {"woken", false, [](tb::RigitBody& b) { b.restFrames = 0; }},
        {"put to sleep", false, [](tb::RigitBody& b) { b.restFrames = tb::kSleepFrames + 1; }},
        {"made immovable", false, [](tb::RigitBody& b) { b.mass = 100.0f; }},
    };
    constexpr int32_t kAhead = tb::kMostUpdatedAhead;
    for (const Change& change : changes) {
        for (int32_t changed = 0; changed < kAhead; ++changed) {
            SCOPED_TRACE(std::string(change.name) + ", body ahead " + std::to_string(changed));
            tb::RigitBody a;
            tbtest::MakeBoxBody(a, {0, 40, 0}, 10.0f);
            tb::RigitBody next[kAhead];
            tb::RigitBody* list[kAhead];
            for (int32_t j = 0; j < kAhead; ++j) {
                tbtest::MakeBoxBody(next[j], {30.0f + 30.0f * static_cast<float>(j), 12, 0}, 10.0f);
                SetVelocity(next[j], {0.2f, -0.7f + 0.1f * static_cast<float>(j), 0});
                // A count above 0 makes the "woken" case a real change of state.
                next[j].restFrames = 3;
                // Brings the records up to the present frame, so that the later refresh in the
                // harmless case has nothing new to write.
                tb::RefreshVertices(next[j]);
                list[j] = &next[j];
            }
            tb::RigitBody refA = a;
            tb::UpdateAhead ahead;
            // Updates a for good, while the results for the listed bodies wait in ahead; those
            // bodies keep their old state until they are taken.
            tb::UpdateWithNextAhead(a, list, kAhead, ahead);
            tb::UpdateBody(refA);
            ExpectSameState(refA, a);
            bool refused = false;
            for (int32_t j = 0; j < kAhead; ++j) {
                // The turns before body j's: body `changed` changes (or not).
                if (j == changed) change.apply(next[j]);
                // Copied after the change, so the reference is the update the body would get at
                // its own turn.
                tb::RigitBody ref = next[j];
                tb::UpdateBody(ref);
                const bool taken = tb::TakeUpdateAhead(next[j], ahead);
                // Once set this stays set: with a refusing change at body 1, body 0 is taken, but
                // body 1 and all after it are refused, even though the later ones did not change.
                refused = refused || (j == changed && !change.taken);
                EXPECT_EQ(!refused, taken) << "body " << j;
                // A refusal leaves the body still to be updated, and the caller has to do it.
                if (!taken) tb::UpdateBody(next[j]);
                ExpectSameState(ref, next[j]);
                EXPECT_EQ(ref.recordsVersion, next[j].recordsVersion);
            }
            // Each made for its own body, and taken at most once.
            EXPECT_FALSE(tb::TakeUpdateAhead(next[kAhead - 1], ahead));
        }
    }
    // A body of many records is updated at its own turn only, and so are
    // the bodies after it.
    tb::RigitBody a, large, after;
    tbtest::MakeBoxBody(a, {0, 40, 0}, 10.0f);
    tbtest::MakeBoxBody(large, {30, 40, 0}, 10.0f);
    tbtest::MakeBoxBody(after, {60, 40, 0}, 10.0f);
    // The added records are copies of the first corner. They raise pointCount only; vertexCount
    // keeps its value, so it is the number of records, not of surface vertices, that rules out the
    // update ahead.
    large.vertices.resize(40, large.vertices[0]);
    large.pointCount = 40;
    tb::RigitBody* list[2] = {&large, &after};
    tb::UpdateAhead ahead;
    tb::UpdateWithNextAhead(a, list, 2, ahead);
    EXPECT_FALSE(tb::TakeUpdateAhead(large, ahead));
    EXPECT_FALSE(tb::TakeUpdateAhead(after, ahead));
}
