// Jointed scenes through the whole step: the sample models with their
// joint files, and a body hung from an immovable one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dynamics/mechanics.h"
#include "step/step.h"
#include "geom/geometry.h"
#include "model/add_objects.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using tb::JointRecord;
using tb::RigitBody;
using tb::RigitNode;
using tb::Vec3f;
using tb::world;

class JointScene : public tbtest::WorldTest {
protected:
    static void Add(const char* sample, Vec3f p, Vec3f angles) {
        tb::AddObjects(tbtest::SourcePath(std::string("samples/models/") + sample).c_str(), p,
                       angles);
    }
    static Vec3f AnchorA(const JointRecord& j) { return tb::BodyToWorld(*j.bodyA, j.anchorA); }
    static Vec3f AnchorB(const JointRecord& j) {
        return j.bodyA == j.bodyB ? j.anchorB : tb::BodyToWorld(*j.bodyB, j.anchorB);
    }
    // How far the joint's anchors are beyond its rest length.
    static float Stretch(const JointRecord& j) {
        return tb::Length(AnchorA(j) - AnchorB(j)) - j.restLength;
    }
    static bool AllFinite(const RigitBody& b) {
        for (const Vec3f& p : b.particles) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        }
        return true;
    }
};

// The chain is added turned by 50 degrees, so it swings down from its pin
// and settles hanging straight below it.
TEST_F(JointScene, ChainHangsFromItsPinWithoutTearingAndComesToRest) {
    Add("chain.mqo", {0, 30, 0}, {0, 0, 50});
    ASSERT_EQ(world.bodyCount, 4);
    ASSERT_EQ(world.joints.size(), 4u);
    const JointRecord& pin = world.joints[0];
    ASSERT_EQ(pin.bodyA, pin.bodyB);
    const Vec3f pinPoint = pin.anchorB;
    // The top end was turned away from above the group's centre.
    ASSERT_LT(pinPoint.x, -30.0f);

    std::vector<Vec3f> settled;
    for (int step = 0; step < 2500; ++step) {
        tb::SimulationStep();
        for (const JointRecord& j : world.joints) {
            ASSERT_LT(Stretch(j), 2.5f) << "step " << step;
            ASSERT_GT(Stretch(j), -1.0f) << "step " << step;
        }
        if (step == 2000) {
            for (RigitNode* n = world.head; n; n = n->next) settled.push_back(n->body.position);
        }
    }
    int i = 0;
    float above = pinPoint.y;
    for (RigitNode* n = world.head; n; n = n->next, ++i) {
        const RigitBody& link = n->body;
        ASSERT_TRUE(AllFinite(link));
        // Straight below the pin, each link below the one before: the top
        // link's centre 10 below the pin, the others 24 apart.
        EXPECT_NEAR(link.position.x, pinPoint.x, 2.0f) << "link " << i;
        EXPECT_NEAR(link.position.z, pinPoint.z, 2.0f) << "link " << i;
        EXPECT_LT(link.position.y, above - (i == 0 ? 9.0f : 22.0f)) << "link " << i;
        above = link.position.y;
        // At rest: quiet integrations, and still over the last 500 steps.
        EXPECT_LT(link.motion, tb::kQuietMotion) << "link " << i;
        EXPECT_LT(tb::Length(link.position - settled[static_cast<size_t>(i)]), 1.0f) << "link " << i;
    }
    // Four links of 20 with gaps of 4 below a pin at the top end.
    EXPECT_NEAR(pinPoint.y - world.tail->body.position.y, 82.0f, 6.0f);
}

TEST_F(JointScene, RopePendulumSwingsAndStopsAtItsLength) {
    Add("pendulum.mqo", {0, 0, 0}, {0, 0, 0});
    ASSERT_EQ(world.joints.size(), 1u);
    const JointRecord& rope = world.joints[0];
    ASSERT_EQ(rope.kind, 1);
    const Vec3f pivot = rope.anchorB;
    ASSERT_GT(AnchorA(rope).x, pivot.x + 25.0f);  // let go to the side

    float farthestOtherSide = pivot.x;
    for (int step = 0; step < 1500; ++step) {
        tb::SimulationStep();
        const Vec3f bob = AnchorA(rope);
        farthestOtherSide = std::min(farthestOtherSide, bob.x);
        // A rope holds the bob from moving away; it never tears.
        ASSERT_LT(tb::Length(bob - pivot), rope.restLength + 1.0f) << "step " << step;
    }
    // It swung through the bottom to the other side...
    EXPECT_LT(farthestOtherSide, pivot.x - 3.0f);
    // ...and stopped hanging below the pivot at the rope's length.
    const RigitBody& bob = *rope.bodyA;
    const Vec3f end = AnchorA(rope);
    EXPECT_NEAR(end.x, pivot.x, 0.5f);
    EXPECT_NEAR(end.z, pivot.z, 0.5f);
    EXPECT_LT(end.y, pivot.y);
    EXPECT_NEAR(tb::Length(end - pivot), rope.restLength, 0.5f);
    EXPECT_LT(bob.motion, tb::kQuietMotion);
}

// A motor turns the wheel about its axle; its two pins keep the axle
// where it was.
TEST_F(JointScene, MotorWheelTurnsAboutItsPinnedAxle) {
    Add("wheel.mqo", {0, 0, 0}, {0, 0, 0});
    ASSERT_EQ(world.joints.size(), 2u);
    const RigitBody& wheel = *world.joints[0].bodyA;
    ASSERT_NE(world.joints[0].motor, 0);
    const Vec3f centre = wheel.position;
    const Vec3f up = wheel.axisY;
    float turned = 0;  // accumulated angle of axisY, degrees
    Vec3f last = up;
    for (int step = 0; step < 600; ++step) {
        tb::SimulationStep();
        const Vec3f c = tb::Cross(last, wheel.axisY);
        turned += std::asin(std::max(-1.0f, std::min(1.0f, tb::Dot(c, wheel.axisX)))) / 0.017453f;
        last = wheel.axisY;
        ASSERT_TRUE(AllFinite(wheel));
    }
    // Always the same way round, and many times the motor's own 0.15
    // degrees a step, because each turn becomes motion that carries on.
    EXPECT_LT(turned, -600 * 0.15f * 2.0f);
    EXPECT_NEAR(tb::Length(wheel.position - centre), 0.0f, 1.0f);
    EXPECT_GT(tb::Dot(wheel.axisX, Vec3f{1, 0, 0}), 0.999f);
}

// A body hung on a rod from an immovable one, and a motor whose first body
// is immovable: the immovable body keeps particles, frame and mesh bit for
// bit while the others are held.
TEST_F(JointScene, ImmovableAnchorStaysExactlyWhileTheHangingBodiesAreHeld) {
    Add("multi.mqo", {0, 80, 0}, {0, 0, 0});  // cubes at x = -20, 0, 20
    ASSERT_EQ(world.bodyCount, 3);
    RigitBody& anchor = *tb::FindBody(0);
    RigitBody& hanging = *tb::FindBody(1);
    RigitBody& second = *tb::FindBody(2);
    anchor.mass = 1000.0f;
    auto joint = [](RigitBody& a, RigitBody& b, uint8_t motor) {
        JointRecord j{};
        j.bodyA = &a;
        j.bodyB = &b;
        j.anchorA = {0, 0, 0};
        j.anchorB = {0, 0, 0};
        j.weightsA = tb::WeightsOfPoint(a, a.position);
        j.weightsB = tb::WeightsOfPoint(b, b.position);
        j.restLength = tb::FastDistance(a.position, b.position);
        j.stiffness = 1.0f;
        j.motor = motor;
        return j;
    };
    world.joints.push_back(joint(anchor, hanging, 1));  // immovable A with a motor
    world.joints.push_back(joint(second, anchor, 0));   // immovable B
    const float rest1 = world.joints[0].restLength;
    const float rest2 = world.joints[1].restLength;

    auto state = [](const RigitBody& b) {
        std::vector<uint8_t> s;
        auto add = [&s](const void* p, size_t n) {
            const auto* q = static_cast<const uint8_t*>(p);
            s.insert(s.end(), q, q + n);
        };
        add(b.particles, sizeof b.particles);
        add(&b.axisX, sizeof(Vec3f));
        add(&b.axisY, sizeof(Vec3f));
        add(&b.axisZ, sizeof(Vec3f));
        add(&b.position, sizeof(Vec3f));
        add(b.vertices.data(), b.vertices.size() * sizeof(tb::VertexRecord));
        return s;
    };
    const std::vector<uint8_t> before = state(anchor);
    for (int step = 0; step < 1500; ++step) {
        tb::SimulationStep();
        ASSERT_EQ(state(anchor), before) << "step " << step;
        ASSERT_LT(tb::Length(hanging.position - anchor.position), rest1 + 2.0f) << "step " << step;
        ASSERT_LT(tb::Length(second.position - anchor.position), rest2 + 2.0f) << "step " << step;
    }
    // Both swung down and hang below the anchor.
    EXPECT_LT(hanging.position.y, anchor.position.y - 10.0f);
    EXPECT_LT(second.position.y, anchor.position.y - 10.0f);
}

}  // namespace
