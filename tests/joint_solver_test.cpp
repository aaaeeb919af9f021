// The joint solver: the anchor join and its mass shares, the rope and
// sleep tests, same-body pins, heavy and immovable bodies, the motor.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "joints/joint_solver.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using tb::JointRecord;
using tb::RigitBody;
using tb::Vec3f;

// ---------------------------------------------------------------------------
// JoinAnchors on bare points.

struct JoinCase {
    const char* name;
    Vec3f qa, qb;
    float massA, massB, restLength, stiffness;
    Vec3f wantA, wantB;
};

class JoinAnchorsTable : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinAnchorsTable, MovesThePointsByTheirShares) {
    const JoinCase& c = GetParam();
    Vec3f qa = c.qa;
    Vec3f qb = c.qb;
    tb::JoinAnchors(qa, qb, c.massA, c.massB, c.restLength, c.stiffness);
    // The fast root reads 2 as 1.996614; a true square root would give
    // 0.75 and 1.75 in the first case, well outside these bounds.
    const float tol = 1e-6f;
    EXPECT_NEAR(qa.x, c.wantA.x, tol);
    EXPECT_NEAR(qa.y, c.wantA.y, tol);
    EXPECT_NEAR(qa.z, c.wantA.z, tol);
    EXPECT_NEAR(qb.x, c.wantB.x, tol);
    EXPECT_NEAR(qb.y, c.wantB.y, tol);
    EXPECT_NEAR(qb.z, c.wantB.z, tol);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinAnchorsTable,
    ::testing::Values(
        // The lighter body's point covers the larger part of the error.
        JoinCase{"OneToThree", {0, 0, 0}, {2, 0, 0}, 1, 3, 1, 1, {0.748728f, 0, 0}, {1.750424f, 0, 0}},
        JoinCase{"BothMassesZero", {0, 0, 0}, {2, 0, 0}, 0, 0, 1, 1, {0.499152f, 0, 0}, {1.500848f, 0, 0}},
        JoinCase{"MassesSumBelowATenth", {0, 0, 0}, {2, 0, 0}, 0.04f, 0.05f, 1, 1,
                 {0.499152f, 0, 0}, {1.500848f, 0, 0}},
        JoinCase{"HalfStiffnessPushesApart", {1, 2, 3}, {1, 2, -7}, 1, 1, 4, 0.5f,
                 {1, 2, 1.501554f}, {1, 2, -5.501554f}},
        JoinCase{"TooShortPushesApart", {0, 0, 0}, {2, 0, 0}, 1, 1, 4, 1,
                 {-1.003391f, 0, 0}, {3.003391f, 0, 0}},
        // Length 0 is taken as 1 and the zero difference moves nothing.
        JoinCase{"CoincidingPoints", {3, 4, 5}, {3, 4, 5}, 1, 1, 2, 1, {3, 4, 5}, {3, 4, 5}}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// SolveJoint on bodies.

class Solver : public tbtest::WorldTest {
protected:
    static RigitBody& Box(Vec3f centre, float mass = 1.0f) {
        RigitBody& b = tbtest::AppendBoxBody(centre, 2)->body;
        b.mass = mass;
        return b;
    }
    // A joint between two bodies with anchors in their frames.
    static JointRecord Joint(RigitBody& a, Vec3f anchorA, RigitBody& b, Vec3f anchorB,
                             float restLength, float stiffness = 1.0f, int32_t kind = 0,
                             uint8_t motor = 0) {
        JointRecord j{};
        j.bodyA = &a;
        j.bodyB = &b;
        j.kind = kind;
        j.anchorA = anchorA;
        j.anchorB = anchorB;
        j.weightsA = tb::WeightsOfPoint(a, tb::BodyToWorld(a, anchorA));
        j.weightsB = tb::WeightsOfPoint(b, tb::BodyToWorld(b, anchorB));
        j.restLength = restLength;
        j.stiffness = stiffness;
        j.motor = motor;
        return j;
    }
    // A body's point pinned to a world point.
    static JointRecord Pin(RigitBody& body, Vec3f anchor, Vec3f worldPoint, float restLength,
                           uint8_t motor = 0) {
        JointRecord j = Joint(body, anchor, body, anchor, restLength, 1.0f, 0, motor);
        j.anchorB = worldPoint;
        j.weightsB = tb::WeightsOfPoint(body, worldPoint);
        return j;
    }
    static bool SameParticles(const RigitBody& b, const Vec3f (&p)[4]) {
        return std::memcmp(b.particles, p, sizeof p) == 0;
    }
    static void Copy(const RigitBody& b, Vec3f (&p)[4]) { std::memcpy(p, b.particles, sizeof p); }
};

// Two bodies 10 apart, joined through their centres by a rod of length 6:
// each moves by its share of the fast-read error of about 4.
struct ShareCase {
    const char* name;
    float massA, massB;
    float shareA, shareB;  // fraction of the error each centre moves
};

class SolverShares : public Solver, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(SolverShares, EachBodyMovesByItsShare) {
    const ShareCase& c = GetParam();
    RigitBody& a = Box({0, 10, 0}, c.massA);
    RigitBody& b = Box({10, 10, 0}, c.massB);
    const JointRecord j = Joint(a, {0, 0, 0}, b, {0, 0, 0}, 6.0f);
    const float err = tb::FastDistance(a.position, b.position) - 6.0f;
    const Vec3f startA = a.position;
    const Vec3f startB = b.position;
    Vec3f particlesA[4], particlesB[4];
    Copy(a, particlesA);
    Copy(b, particlesB);

    tb::SolveJoint(j);

    // The weights of a centre read the tetrahedron's height from the fast
    // edge length, so a body's centre lands within about 0.2 % of its
    // share.
    EXPECT_NEAR(a.position.x - startA.x, c.shareA * err, 0.003f * err);
    EXPECT_NEAR(startB.x - b.position.x, c.shareB * err, 0.003f * err);
    EXPECT_NEAR(a.position.y, startA.y, 1e-4f);
    EXPECT_NEAR(b.position.y, startB.y, 1e-4f);
    // A body that takes no share is not touched at all.
    if (c.shareA == 0.0f) EXPECT_TRUE(SameParticles(a, particlesA));
    if (c.shareB == 0.0f) EXPECT_TRUE(SameParticles(b, particlesB));
    EXPECT_EQ(a.restFrames, 0);
    EXPECT_EQ(b.restFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Masses, SolverShares,
    ::testing::Values(ShareCase{"OneToThree", 1, 3, 0.75f, 0.25f},
                      ShareCase{"BothZero", 0, 0, 0.5f, 0.5f},
                      ShareCase{"SumBelowATenth", 0.04f, 0.05f, 0.5f, 0.5f},
                      // B of mass 99 or more stays; A moves by massB / total.
                      ShareCase{"HeavyB99", 1, 99, 0.99f, 0},
                      ShareCase{"ImmovableB", 1, 1000, 1000.0f / 1001.0f, 0},
                      // A of mass 99 is still movable and moves its small share.
                      ShareCase{"HeavyA99", 99, 1, 0.01f, 0.99f},
                      // An immovable A stays; B still takes only its own share.
                      ShareCase{"ImmovableA", 1000, 1, 0, 1000.0f / 1001.0f}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

// The rope and sleep tests decide whether the joint acts at all.
struct GateCase {
    const char* name;
    int32_t kind;
    float restOverDistance;  // rest length minus the anchors' fast distance
    int32_t restFramesA, restFramesB;
    bool acts;
};

class SolverGates : public Solver, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SolverGates, ActsOnlyWhenTautAndNotBothAsleep) {
    const GateCase& c = GetParam();
    RigitBody& a = Box({0, 10, 0});
    RigitBody& b = Box({10, 10, 0});
    a.restFrames = c.restFramesA;
    b.restFrames = c.restFramesB;
    const float d = tb::FastDistance(a.position, b.position);
    // A slightly stretched rod or rope for the cases that must act.
    const float rest = c.restOverDistance == 0.0f ? d : d + c.restOverDistance;
    const JointRecord j = Joint(a, {0, 0, 0}, b, {0, 0, 0}, rest, 1.0f, c.kind);
    Vec3f before[4];
    Copy(a, before);

    tb::SolveJoint(j);

    if (c.acts) {
        EXPECT_EQ(a.restFrames, 0);
        EXPECT_EQ(b.restFrames, 0);
        if (c.restOverDistance != 0.0f) EXPECT_FALSE(SameParticles(a, before));
    } else {
        EXPECT_EQ(a.restFrames, c.restFramesA);
        EXPECT_EQ(b.restFrames, c.restFramesB);
        EXPECT_TRUE(SameParticles(a, before));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverGates,
    ::testing::Values(GateCase{"SlackRope", 1, 5.0f, 5, 7, false},
                      GateCase{"RopeAtItsLength", 1, 0.0f, 5, 7, true},
                      GateCase{"StretchedRope", 1, -4.0f, 5, 7, true},
                      GateCase{"StretchedRopeBothAsleep", 1, -4.0f, 31, 31, false},
                      GateCase{"RodBothAsleep", 0, -4.0f, 31, 40, false},
                      GateCase{"RodAWakeable", 0, -4.0f, 30, 31, true},
                      GateCase{"RodBWakeable", 0, -4.0f, 31, 30, true},
                      // A rod also pushes apart; kinds other than 1 are rods.
                      GateCase{"CompressedRod", 0, 5.0f, 5, 7, true},
                      GateCase{"CompressedKind2", 2, 5.0f, 5, 7, true}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(Solver, CoincidingAnchorsMoveNothingButWakeBoth) {
    // Two bodies built at one place: their centres are the same point.
    RigitBody& a = Box({0, 10, 0});
    RigitBody& b = Box({0, 10, 0});
    a.restFrames = 12;
    b.restFrames = 12;
    JointRecord j = Joint(a, {0, 0, 0}, b, {0, 0, 0}, 2.0f);
    ASSERT_EQ(tb::BodyToWorld(a, j.anchorA), tb::BodyToWorld(b, j.anchorB));
    Vec3f pa[4], pb[4];
    Copy(a, pa);
    Copy(b, pb);
    tb::SolveJoint(j);
    // Only the shape restoration runs, which leaves a built body in place.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(tb::Length(a.particles[k] - pa[k]), 0.0f, 1e-4f);
        EXPECT_NEAR(tb::Length(b.particles[k] - pb[k]), 0.0f, 1e-4f);
    }
    EXPECT_EQ(a.restFrames, 0);
    EXPECT_EQ(b.restFrames, 0);
}

TEST_F(Solver, SameBodyPinPullsTheWholeErrorOntoTheBody) {
    // Heavy but movable: a pin ignores the body's mass.
    RigitBody& body = Box({0, 20, 0}, 50.0f);
    const Vec3f worldPoint = {6, 28, 0};  // 10 from the centre
    const JointRecord j = Pin(body, {0, 0, 0}, worldPoint, 4.0f);
    tb::SolveJoint(j);
    EXPECT_NEAR(tb::Length(body.position - worldPoint), 4.0f, 0.02f);
    EXPECT_EQ(j.anchorB, worldPoint);
}

TEST_F(Solver, PinOffTheCentreSettlesAtItsLength) {
    // Shifting a point off the centre bends the tetrahedron, and restoring
    // its shape gives part of the move back: the pin gets there in steps.
    RigitBody& body = Box({0, 20, 0});
    const Vec3f worldPoint = {6, 30, 0};  // 10 from the top of the box
    const JointRecord j = Pin(body, {0, 2, 0}, worldPoint, 4.0f);
    for (int step = 0; step < 60; ++step) tb::SolveJoint(j);
    EXPECT_NEAR(tb::Length(tb::BodyToWorld(body, {0, 2, 0}) - worldPoint), 4.0f, 0.05f);
}

// A motor turns its body -0.15 degrees a step about the body's own X axis
// through the anchor, also with no contact push.
TEST_F(Solver, MotorTurnsBodyAboutItsXAxisThroughTheAnchor) {
    RigitBody& wheel = Box({0, 30, 0});
    const Vec3f centre = wheel.position;
    const JointRecord j = Pin(wheel, {0, 0, 0}, centre, 0.0f, 1);
    const Vec3f x0 = wheel.axisX;
    const Vec3f y0 = wheel.axisY;

    tb::SolveJoint(j);
    const float oneStep = 0.15f * 0.017453f;
    Vec3f turn = tb::Cross(y0, wheel.axisY);
    EXPECT_NEAR(tb::Length(turn), std::sin(oneStep), 2e-5f);
    EXPECT_NEAR(std::fabs(tb::Dot(turn, x0)), std::sin(oneStep), 2e-5f);
    EXPECT_NEAR(tb::Dot(wheel.axisX, x0), 1.0f, 1e-6f);

    for (int step = 1; step < 200; ++step) tb::SolveJoint(j);
    // 200 steps: 30 degrees, always about the same axis, in one sense.
    turn = tb::Cross(y0, wheel.axisY);
    EXPECT_NEAR(std::fabs(tb::Dot(turn, x0)), std::sin(200 * oneStep), 2e-3f);
    EXPECT_NEAR(tb::Dot(wheel.axisX, x0), 1.0f, 1e-4f);
    EXPECT_NEAR(tb::Length(wheel.position - centre), 0.0f, 1e-3f);
}

// A motor's contact push is limited to length 1 and applied at both
// anchors. The rod is at its length, so only the push moves anything.
struct PushCase {
    const char* name;
    Vec3f push;
    float massA, massB;
    Vec3f wantPush;  // A's contactPush afterwards
    bool aMoves, bMoves;
};

class SolverPush : public Solver, public ::testing::WithParamInterface<PushCase> {};

TEST_P(SolverPush, PushIsLimitedAndAppliedAtBothAnchors) {
    const PushCase& c = GetParam();
    RigitBody& a = Box({0, 10, 0}, c.massA);
    RigitBody& b = Box({20, 10, 0}, c.massB);
    a.contactPush = c.push;
    const JointRecord j =
        Joint(a, {0, 0, 0}, b, {0, 0, 0}, tb::FastDistance(a.position, b.position), 1.0f, 0, 1);
    const Vec3f startA = a.position;
    const Vec3f startB = b.position;
    Vec3f particlesA[4], particlesB[4];
    Copy(a, particlesA);
    Copy(b, particlesB);

    tb::SolveJoint(j);

    EXPECT_NEAR(a.contactPush.x, c.wantPush.x, 1e-6f);
    EXPECT_NEAR(a.contactPush.y, c.wantPush.y, 1e-6f);
    EXPECT_NEAR(a.contactPush.z, c.wantPush.z, 1e-6f);
    auto expectMovedBy = [&](const RigitBody& body, Vec3f start, const Vec3f (&was)[4], bool moves) {
        if (!moves) {
            EXPECT_TRUE(SameParticles(body, was));
            return;
        }
        const Vec3f d = body.position - start;
        EXPECT_NEAR(d.x, c.wantPush.x, 1e-4f);
        EXPECT_NEAR(d.y, c.wantPush.y, 1e-4f);
        EXPECT_NEAR(d.z, c.wantPush.z, 1e-4f);
    };
    expectMovedBy(a, startA, particlesA, c.aMoves);
    expectMovedBy(b, startB, particlesB, c.bMoves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverPush,
    ::testing::Values(
        PushCase{"LengthThreeBecomesUnit", {2, 1, 2}, 1, 1, {2.0f / 3, 1.0f / 3, 2.0f / 3}, true, true},
        PushCase{"ShortPushKept", {0, 0.5f, 0}, 1, 1, {0, 0.5f, 0}, true, true},
        // Step 7 leaves a B of mass 99 alone, but the push reaches it.
        PushCase{"HeavyBStillPushed", {0, 3, 0}, 1, 99, {0, 1, 0}, true, true},
        PushCase{"ImmovableBNotPushed", {0, 3, 0}, 1, 100, {0, 1, 0}, true, false},
        PushCase{"ImmovableANotPushed", {0, 3, 0}, 100, 1, {0, 1, 0}, false, true}),
    [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

TEST_F(Solver, SameBodyMotorTakesThePushTwice) {
    RigitBody& body = Box({0, 30, 0});
    body.contactPush = {0, 0.25f, 0};
    const Vec3f start = body.position;
    // The pin at the centre with rest 0 corrects nothing.
    tb::SolveJoint(Pin(body, {0, 0, 0}, start, 0.0f, 1));
    EXPECT_NEAR(body.position.y - start.y, 0.5f, 1e-4f);
}

// Immovable bodies keep particles, frame and mesh exactly over many steps,
// while the bodies joined to them are held.
TEST_F(Solver, ImmovableBodiesAreNeverMovedByJoints) {
    RigitBody& anchor = Box({0, 50, 0}, 1000.0f);
    RigitBody& hanging = Box({0, 34, 0});
    RigitBody& motorBase = Box({40, 50, 0}, 500.0f);
    RigitBody& driven = Box({40, 34, 0});
    RigitBody& pinned = Box({-40, 50, 0}, 200.0f);
    const std::vector<JointRecord> joints = {
        Joint(anchor, {0, -2, 0}, hanging, {0, 2, 0}, 12.0f),
        Joint(motorBase, {0, -2, 0}, driven, {0, 2, 0}, 12.0f, 1.0f, 0, 1),
        Joint(hanging, {0, 2, 0}, anchor, {0, -2, 0}, 12.0f),  // immovable as B
        Pin(pinned, {0, 2, 0}, {-40, 60, 0}, 0.0f, 1),
    };
    struct Snapshot {
        std::vector<uint8_t> bytes;
    };
    auto snap = [](const RigitBody& b) {
        Snapshot s;
        auto add = [&s](const void* p, size_t n) {
            const uint8_t* q = static_cast<const uint8_t*>(p);
            s.bytes.insert(s.bytes.end(), q, q + n);
        };
        add(b.particles, sizeof b.particles);
        add(&b.axisX, sizeof(Vec3f));
        add(&b.axisY, sizeof(Vec3f));
        add(&b.axisZ, sizeof(Vec3f));
        add(&b.position, sizeof(Vec3f));
        add(b.vertices.data(), b.vertices.size() * sizeof(tb::VertexRecord));
        return s;
    };
    const Snapshot anchorWas = snap(anchor), baseWas = snap(motorBase), pinnedWas = snap(pinned);
    for (int step = 0; step < 300; ++step) {
        // Something keeps pulling the movable bodies away and sideways.
        tb::AddVelocity(hanging, {0.3f, -0.5f, 0.1f});
        tb::AddVelocity(driven, {-0.2f, -0.5f, 0});
        motorBase.contactPush = {0, 3, 0};
        pinned.contactPush = {3, 0, 0};
        for (const JointRecord& j : joints) tb::SolveJoint(j);
        ASSERT_EQ(snap(anchor).bytes, anchorWas.bytes) << "step " << step;
        ASSERT_EQ(snap(motorBase).bytes, baseWas.bytes) << "step " << step;
        ASSERT_EQ(snap(pinned).bytes, pinnedWas.bytes) << "step " << step;
    }
    // The movable bodies are held at the rods' length below their anchors.
    EXPECT_NEAR(tb::Length(tb::BodyToWorld(hanging, {0, 2, 0}) - tb::BodyToWorld(anchor, {0, -2, 0})),
                12.0f, 1.0f);
    EXPECT_NEAR(tb::Length(tb::BodyToWorld(driven, {0, 2, 0}) -
                           tb::BodyToWorld(motorBase, {0, -2, 0})),
                12.0f, 2.0f);
}

}  // namespace
