// The hand: picking along the view ray, the hold modes, dragging by the
// picked point, carrying with turn and tilt, the let-go limits, the re-base
// after touching an immovable body, and inputs that must never put a
// non-number into a body. The end-to-end case carries a cube off a pile.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "interact/hand.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::RigitBody;
using tb::Vec3f;
using tb::world;

// cube10: a 10-unit cube centred on its position, radius sqrt(75).
int AddCube(Vec3f at) { return tbtest::AddSample("cube10.mqo", at); }

RigitBody& Body(int id) { return *tb::FindBody(id); }

struct HandInput {
    Vec3f origin = {0, 50, 0};
    double yaw = 0;
    double pitch = 0;
    double turn = 0;
    double tilt = 0;
    int mode = 2;
    int signKeep = 1;
    int viewTurn = 0;
};

void SetHand(const HandInput& h) {
    TB_Vec3d o = {h.origin.x, h.origin.y, h.origin.z};
    TB_SetRigitHand(&o, h.yaw, h.pitch, h.turn, h.tilt, h.mode, h.signKeep, h.viewTurn);
}

// One hand phase with these settings.
void HandStep(HandInput h, int mode) {
    h.mode = mode;
    SetHand(h);
    tb::HandPhase();
}

// A release step (distance 200) followed by a pick step.
void ReleaseThenPick(const HandInput& h) {
    HandStep(h, 0);
    HandStep(h, 1);
}

int HeldId() {
    int id = 12345;
    double distance = -1;
    TB_GetRigitHand(&id, &distance);
    return id;
}

double HeldDistance() {
    int id = 12345;
    double distance = -1;
    TB_GetRigitHand(&id, &distance);
    return distance;
}

bool Finite(const RigitBody& b) {
    for (const Vec3f& p : b.particles) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return std::isfinite(b.position.x) && std::isfinite(b.position.y) &&
           std::isfinite(b.position.z);
}

bool SameParticles(const RigitBody& b, const Vec3f (&before)[4]) {
    for (int k = 0; k < 4; ++k) {
        if (b.particles[k] != before[k]) return false;
    }
    return true;
}

float Distance(Vec3f a, Vec3f b) {
    Vec3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The point with these weights, from the body's current particles.
Vec3f WeightedPoint(const RigitBody& b, const tb::TetraWeights& w) {
    Vec3f p = {0, 0, 0};
    for (int k = 0; k < 4; ++k) p = p + b.particles[k] * w.w[k];
    return p;
}

// p turned by angle (radians) about the unit axis through the origin,
// counter-clockwise seen from the axis tip.
Vec3f Turned(Vec3f p, Vec3f a, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    double dot = a.x * p.x + a.y * p.y + a.z * p.z;
    double cx = a.y * p.z - a.z * p.y, cy = a.z * p.x - a.x * p.z, cz = a.x * p.y - a.y * p.x;
    return {static_cast<float>(p.x * c + cx * s + a.x * dot * (1 - c)),
            static_cast<float>(p.y * c + cy * s + a.y * dot * (1 - c)),
            static_cast<float>(p.z * c + cz * s + a.z * dot * (1 - c))};
}

using Hand = tbtest::WorldTest;

// ---------------------------------------------------------------- picking

struct Placed {
    Vec3f at;
    float mass = 1;
    bool player = false;
};

struct PickCase {
    const char* name;
    std::vector<Placed> bodies;
    double yaw;
    double pitch;
    int expectIndex;  // into bodies, -1 for nothing
    float faceDistance;  // true distance of the hit from the origin
};

TEST_F(Hand, PickHoldsTheNearestPickableBodyOnTheRay) {
    // The ray starts at (0, 50, 0). Centres sit off the ray so that it
    // crosses faces inside, not along a diagonal.
    const std::vector<PickCase> cases = {
        {"nearest of two, nearer listed second", {{{-60, 51, 1.5f}}, {{-30, 51, 1.5f}}}, 0, 0, 1, 25},
        {"tie goes to the earlier body", {{{-30, 51, 1.5f}}, {{-30, 51, 1.5f}}}, 0, 0, 0, 25},
        {"mass 100 in front is skipped", {{{-30, 51, 1.5f}, 100}, {{-60, 51, 1.5f}}}, 0, 0, 1, 55},
        {"mass 99 can be picked", {{{-30, 51, 1.5f}, 99}, {{-60, 51, 1.5f}}}, 0, 0, 0, 25},
        {"player never picked", {{{-30, 51, 1.5f}, 1, true}, {{-60, 51, 1.5f}}}, 0, 0, 1, 55},
        {"ray passes beside", {{{-30, 51, 20}}}, 0, 0, -1, 0},
        {"beyond the ray's 200", {{{-210, 51, 1.5f}}}, 0, 0, -1, 0},
        {"yaw 180 looks along +x", {{{-30, 51, 1.5f}}, {{30, 51, 1.5f}}}, 180, 0, 1, 25},
        {"yaw 90 looks along +z", {{{1.5f, 51, -30}}, {{1.5f, 51, 30}}}, 90, 0, 1, 25},
        {"pitch 90 looks up", {{{1.5f, 20, 1.5f}}, {{1.5f, 80, 1.5f}}}, 0, 90, 1, 25},
        {"pitch -90 looks down", {{{1.5f, 80, 1.5f}}, {{1.5f, 20, 1.5f}}}, 0, -90, 1, 25},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        std::vector<int> ids;
        for (const Placed& p : c.bodies) {
            ids.push_back(AddCube(p.at));
            if (p.mass != 1) TB_SetRigit_m_and_f(ids.back(), p.mass, 0.05);
            if (p.player) TB_SetRigitPlayer(ids.back());
        }
        HandInput h;
        h.yaw = c.yaw;
        h.pitch = c.pitch;
        ReleaseThenPick(h);
        if (c.expectIndex < 0) {
            EXPECT_EQ(HeldId(), -1);
            EXPECT_EQ(HeldDistance(), 0.0);
            continue;
        }
        EXPECT_EQ(HeldId(), ids[c.expectIndex]);
        EXPECT_EQ(world.hand.heldBody, &Body(ids[c.expectIndex]));
        // FastDistance reads up to 0.18 % short, never long.
        EXPECT_LE(HeldDistance(), c.faceDistance + 0.001);
        EXPECT_GE(HeldDistance(), c.faceDistance * (1 - 0.0018));
    }
}

TEST_F(Hand, NothingIsPickedUntilAReleaseSetsTheDistance) {
    AddCube({-30, 51, 1.5f});
    HandInput h;
    HandStep(h, 1);  // distance 0: the hand point is the origin, no ray
    EXPECT_EQ(HeldId(), -1);
    EXPECT_EQ(tb::handPoint, h.origin);

    HandStep(h, 0);
    EXPECT_EQ(world.hand.handDistance, 200.0f);
    HandStep(h, 2);  // nothing held: the hand point just moves out 200
    EXPECT_FLOAT_EQ(tb::handPoint.x, -200.0f);
    EXPECT_FLOAT_EQ(tb::handPoint.y, 50.0f);
    EXPECT_NEAR(tb::handPoint.z, 0.0f, 1e-6f);

    HandStep(h, 1);
    EXPECT_EQ(HeldId(), 0);
}

TEST_F(Hand, EveryModeButReleaseKeepsHolding) {
    struct ModeCase {
        int mode;
        bool held;
    };
    for (const ModeCase& c : std::vector<ModeCase>{{2, true}, {3, true}, {-1, true}, {1, true},
                                                   {0, false}}) {
        SCOPED_TRACE(c.mode);
        tb::ResetWorld();
        int id = AddCube({-30, 51, 1.5f});
        HandInput h;
        ReleaseThenPick(h);
        for (int i = 0; i < 3; ++i) HandStep(h, c.mode);
        EXPECT_EQ(HeldId(), c.held ? id : -1);
        if (!c.held) EXPECT_EQ(world.hand.handDistance, 200.0f);
    }
}

TEST_F(Hand, ReportsNothingHeldOnceTheHeldBodyIsFreed) {
    struct FreeCase {
        const char* name;
        void (*free)(int id);
    };
    const std::vector<FreeCase> cases = {
        {"TB_Delete", [](int id) { TB_SetRigitFlag(id, 11 | 4); TB_Delete(); }},
        {"TB_Clear", [](int) { TB_Clear(); }},
        {"TB_RigitEnd", [](int) { TB_RigitEnd(); }},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        AddCube({-60, 51, 1.5f});
        int id = AddCube({-30, 51, 1.5f});
        HandInput h;
        ReleaseThenPick(h);
        ASSERT_EQ(HeldId(), id);
        c.free(id);
        int got = 7;
        double distance = 7;
        TB_GetRigitHand(&got, &distance);
        EXPECT_EQ(got, -1);
        EXPECT_EQ(distance, 0.0);
        // Holding on afterwards must not reach the freed body.
        HandStep(h, 2);
        TB_Oparation();
        EXPECT_EQ(HeldId(), -1);
    }
}

// ---------------------------------------------------------------- dragging

TEST_F(Hand, DraggedPointFollowsFivePercentOfTheGap) {
    int id = AddCube({-30, 51, 1.5f});
    TB_SetRigitFlag(id, 3);  // no carry bit: drag by the picked point
    HandInput h;
    ReleaseThenPick(h);
    ASSERT_EQ(HeldId(), id);
    RigitBody& b = Body(id);
    float distance = world.hand.handDistance;

    Vec3f grab = tb::BodyToWorld(b, world.hand.grabLocal);
    tb::TetraWeights w = tb::WeightsOfPoint(b, grab);
    h.yaw = 5;
    HandStep(h, 2);

    // The hand point stays handDistance out along the new view.
    double a = 5 * 0.017453;
    Vec3f expectHand = {static_cast<float>(-std::cos(a) * distance), 50,
                        static_cast<float>(std::sin(a) * distance)};
    EXPECT_LT(Distance(tb::handPoint, expectHand), 1e-4f);
    // The picked point closed 5 % of its gap to the hand point.
    Vec3f expectGrab = grab + (tb::handPoint - grab) * 0.05f;
    EXPECT_LT(Distance(WeightedPoint(b, w), expectGrab), 1e-4f);
    EXPECT_EQ(HeldId(), id);
    EXPECT_EQ(b.restFrames, 0);
}

TEST_F(Hand, DraggedBodyIsLetGoWhenItLagsARadius) {
    // Moving the origin sideways opens a gap of about that size between the
    // hand point and the picked point; the radius is sqrt(75) = 8.66.
    struct LagCase {
        float gap;
        bool held;
    };
    for (const LagCase& c : std::vector<LagCase>{{8.5f, true}, {8.8f, false}}) {
        SCOPED_TRACE(c.gap);
        tb::ResetWorld();
        int id = AddCube({-30, 51, 1.5f});
        TB_SetRigitFlag(id, 3);
        HandInput h;
        ReleaseThenPick(h);
        RigitBody& b = Body(id);
        Vec3f before[4] = {b.particles[0], b.particles[1], b.particles[2], b.particles[3]};
        h.origin.z += c.gap;
        HandStep(h, 2);
        EXPECT_EQ(HeldId(), c.held ? id : -1);
        EXPECT_EQ(SameParticles(b, before), !c.held);
    }
}

// ---------------------------------------------------------------- carrying

struct CarryResult {
    Vec3f particles[4];
    float tilt;
    float turn;
};

// Picks a cube above the origin at this pitch, then carries it for one
// step with the given turn, tilt and sign switch.
CarryResult CarryOnceLookingUp(double pitch, double tilt, int signKeep) {
    tb::ResetWorld();
    int id = AddCube({1.5f, 80, 1.5f});
    HandInput h;
    h.pitch = pitch;
    ReleaseThenPick(h);
    EXPECT_EQ(HeldId(), id);
    h.turn = 3;
    h.tilt = tilt;
    h.signKeep = signKeep;
    HandStep(h, 2);
    CarryResult r;
    for (int k = 0; k < 4; ++k) r.particles[k] = Body(id).particles[k];
    r.tilt = world.hand.handTilt;
    r.turn = world.hand.handTurn;
    return r;
}

TEST_F(Hand, CarryTiltIsCutAbovePitch88WhenTheSignIsSwitched) {
    struct TiltCase {
        double pitch;
        int signKeep;
        float storedTilt;
        float storedTurn;
        bool sameAsUntilted;
    };
    const std::vector<TiltCase> cases = {
        {89, 0, 0, -3, true},
        {88, 0, -10, -3, false},
        {89, 1, 10, 3, false},
    };
    for (const TiltCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " signKeep " << c.signKeep);
        CarryResult untilted = CarryOnceLookingUp(c.pitch, 0, c.signKeep);
        CarryResult r = CarryOnceLookingUp(c.pitch, 10, c.signKeep);
        EXPECT_EQ(r.tilt, c.storedTilt);
        EXPECT_EQ(r.turn, c.storedTurn);
        float largest = 0;
        for (int k = 0; k < 4; ++k) {
            largest = std::fmax(largest, Distance(r.particles[k], untilted.particles[k]));
        }
        if (c.sameAsUntilted) {
            EXPECT_EQ(largest, 0.0f);
        } else {
            EXPECT_GT(largest, 1e-3f);
        }
    }
}

TEST_F(Hand, StoredTurnChangesSignEveryCarryStepWithoutNewSettings) {
    AddCube({-30, 51, 1.5f});
    HandInput h;
    ReleaseThenPick(h);
    h.turn = 4;
    h.signKeep = 0;
    HandStep(h, 2);
    EXPECT_EQ(world.hand.handTurn, -4.0f);
    tb::HandPhase();
    EXPECT_EQ(world.hand.handTurn, 4.0f);
}

struct TurnCase {
    const char* name;
    int signKeep;
    int viewTurn;
    double turn;
    double tilt;
    Vec3f axis;      // a world axis (or its negation) through the hand point
    double degrees;  // per step, counter-clockwise seen from the axis tip
};

const std::vector<TurnCase>& TurnCases() {
    // Looking along -x from (0, 50, 0); the axis across the view is -z.
    static const std::vector<TurnCase> cases = {
        {"turn about the view direction", 1, 1, 5, 0, {-1, 0, 0}, 5},
        {"turn about the vertical", 1, 0, 5, 0, {0, 1, 0}, 5},
        {"sign switched: vertical, opposite sense", 0, 1, 5, 0, {0, 1, 0}, -5},
        {"tilt about the axis across the view", 1, 0, 0, 5, {0, 0, -1}, -5},
    };
    return cases;
}

TEST_F(Hand, CarryTargetsTurnAboutTheChosenAxisThroughTheHandPoint) {
    for (const TurnCase& c : TurnCases()) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        AddCube({-30, 51, 1.5f});
        HandInput h;
        ReleaseThenPick(h);
        Vec3f offsets[4];
        for (int k = 0; k < 4; ++k) offsets[k] = world.hand.grabOffsets[k];
        h.turn = c.turn;
        h.tilt = c.tilt;
        h.signKeep = c.signKeep;
        h.viewTurn = c.viewTurn;
        HandStep(h, 2);
        for (int k = 0; k < 4; ++k) {
            Vec3f expect = tb::handPoint + Turned(offsets[k], c.axis, c.degrees * 0.017453);
            EXPECT_LT(Distance(world.hand.carryTargets[k], expect), 2e-3f) << "particle " << k;
        }
    }
}

TEST_F(Hand, CarriedBodyFollowsTheTurn) {
    // Repeating the settings every step (as a host does), the body turns
    // about the axis: its own axis along it stays, the next one swings the
    // way the turn goes (toward axis x e for a positive angle).
    for (const TurnCase& c : TurnCases()) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        int id = AddCube({-30, 51, 1.5f});
        HandInput h;
        ReleaseThenPick(h);
        h.turn = c.turn;
        h.tilt = c.tilt;
        h.signKeep = c.signKeep;
        h.viewTurn = c.viewTurn;
        h.mode = 2;
        for (int i = 0; i < 18; ++i) {
            SetHand(h);
            TB_Oparation();
        }
        ASSERT_EQ(HeldId(), id);
        const RigitBody& b = Body(id);
        const Vec3f bodyAxes[3] = {b.axisX, b.axisY, b.axisZ};
        const Vec3f worldAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        int along = c.axis.x != 0 ? 0 : (c.axis.y != 0 ? 1 : 2);
        int next = (along + 1) % 3;
        EXPECT_GT(std::fabs(tb::Dot(bodyAxes[along], c.axis)), 0.99f);
        Vec3f way = tb::Cross(c.axis, worldAxes[next]) * (c.degrees > 0 ? 1.0f : -1.0f);
        EXPECT_GT(tb::Dot(bodyAxes[next], way), 0.5f);  // turned by more than 30 degrees
    }
}

TEST_F(Hand, CarriedBodyStaysAtTheHandPointWithGravityOnOrOff) {
    for (bool gravityOn : {true, false}) {
        SCOPED_TRACE(gravityOn ? "gravity on" : "gravity off");
        tb::ResetWorld();
        int id = AddCube({-30, 51, 1.5f});
        if (!gravityOn) TB_SetGravitySwitch();
        ASSERT_EQ(tb::gravitySwitch, gravityOn);
        HandInput h;
        ReleaseThenPick(h);
        Vec3f start = Body(id).position;
        SetHand(h);
        for (int i = 0; i < 200; ++i) TB_Oparation();
        EXPECT_EQ(HeldId(), id);
        EXPECT_LT(Distance(Body(id).position, start), 0.2f);
    }
}

TEST_F(Hand, CarryAfterTouchingAnImmovableBodyRebasesTheGrab) {
    struct RebaseCase {
        const char* name;
        Vec3f moved;
        bool touched;  // bit 16 set
        bool held;
        float distance;  // face distance along the view after the step
    };
    const std::vector<RebaseCase> cases = {
        {"pushed back along the view", {-5, 0, 0}, true, true, 30},
        {"pushed off the view ray", {0, 0, 6}, true, false, 0},
        {"bit clear keeps grab and distance", {-5, 0, 0}, false, true, 25},
    };
    for (const RebaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        int id = AddCube({-30, 51, 1.5f});
        HandInput h;
        ReleaseThenPick(h);
        RigitBody& b = Body(id);
        for (int k = 0; k < 4; ++k) {
            b.particles[k] = b.particles[k] + c.moved;
            b.previous[k] = b.particles[k];
        }
        tb::RestoreShape(b);
        tb::RefreshVertices(b);
        if (c.touched) b.flag |= tb::kFlagTouchedImmovable;
        HandStep(h, 2);

        EXPECT_EQ(b.flag & tb::kFlagTouchedImmovable, 0);
        EXPECT_EQ(HeldId(), c.held ? id : -1);
        if (!c.held) continue;
        EXPECT_NEAR(world.hand.handDistance, c.distance, 0.06f);
        for (int k = 0; k < 4; ++k) {
            Vec3f expect = c.touched ? b.particles[k] - tb::handPoint
                                     : world.hand.carryTargets[k] - tb::handPoint;
            EXPECT_EQ(world.hand.grabOffsets[k], expect) << "particle " << k;
        }
    }
}

TEST_F(Hand, CarryNeverPutsANonNumberIntoTheBody) {
    struct HostileCase {
        const char* name;
        void (*spoil)(HandInput& h);
        bool unmoved;  // the carry leaves the particles exactly as they were
        bool held;     // (a carry that lets go has already cancelled gravity)
    };
    const std::vector<HostileCase> cases = {
        // A hand point on the origin has no view direction: the carry
        // leaves the body where it is and keeps holding it.
        {"hand point on the origin", [](HandInput&) { world.hand.handDistance = 0; }, true,
         true},
        {"tilt not a number",
         [](HandInput& h) { h.tilt = std::numeric_limits<double>::quiet_NaN(); }, false, false},
        {"turn infinite",
         [](HandInput& h) { h.turn = std::numeric_limits<double>::infinity(); }, false, false},
        {"origin infinite",
         [](HandInput& h) { h.origin.x = std::numeric_limits<float>::infinity(); }, true,
         true},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        int id = AddCube({-30, 51, 1.5f});
        HandInput h;
        ReleaseThenPick(h);
        ASSERT_EQ(HeldId(), id);
        RigitBody& b = Body(id);
        Vec3f before[4] = {b.particles[0], b.particles[1], b.particles[2], b.particles[3]};
        c.spoil(h);
        SetHand(h);
        for (int i = 0; i < 3; ++i) tb::HandPhase();
        EXPECT_TRUE(Finite(b));
        if (c.unmoved) EXPECT_TRUE(SameParticles(b, before));
        EXPECT_EQ(HeldId(), c.held ? id : -1);
        for (int i = 0; i < 50; ++i) TB_Oparation();
        EXPECT_TRUE(Finite(b));
    }
}

TEST_F(Hand, CarryLookingStraightUpFarFromTheCentreStaysFinite) {
    // At x = 100000 the small horizontal part of a pitch-90 view is lost in
    // rounding: the view is exactly vertical and has no horizontal axis to
    // tilt about. The hand phase alone runs (the walls would move the body).
    int id = AddCube({100001.5f, 30, 1.5f});
    HandInput h;
    h.origin = {100000, 0, 0};
    h.pitch = 90;
    ReleaseThenPick(h);
    ASSERT_EQ(HeldId(), id);
    h.tilt = 2;
    for (int i = 0; i < 5; ++i) HandStep(h, 2);
    EXPECT_EQ(tb::handPoint.x, h.origin.x);  // the view is exactly vertical
    EXPECT_TRUE(Finite(Body(id)));
    EXPECT_EQ(HeldId(), id);
}

// ---------------------------------------------------------------- end to end

TEST_F(Hand, CubeCarriedOffAPileLandsAndSleeps) {
    int bottom = AddCube({0, 5.1f, 0});
    AddCube({0, 15.2f, 0});
    int top = AddCube({0, 25.3f, 0});
    for (int i = 0; i < 300; ++i) TB_Oparation();
    ASSERT_GT(Body(top).position.y, 24.0f);  // the pile stands
    ASSERT_TRUE(tb::IsAsleep(Body(top)));

    // Look at the top cube from the side, along -z, and pick it in a step.
    HandInput h;
    h.origin = {0, Body(top).position.y - 0.5f, 40};
    h.yaw = -90;
    HandStep(h, 0);
    h.mode = 1;
    SetHand(h);
    TB_Oparation();
    ASSERT_EQ(HeldId(), top);
    Vec3f start = Body(top).position;

    // Lift it by 5, carry it 60 along +x, hold still, then let go.
    h.mode = 2;
    for (int i = 0; i < 50; ++i) {
        h.origin.y += 0.1f;
        SetHand(h);
        TB_Oparation();
    }
    for (int i = 0; i < 200; ++i) {
        h.origin.x += 0.3f;
        SetHand(h);
        TB_Oparation();
    }
    for (int i = 0; i < 60; ++i) TB_Oparation();
    ASSERT_EQ(HeldId(), top);
    const RigitBody& cube = Body(top);
    EXPECT_NEAR(cube.position.x, start.x + 60, 0.5f);
    EXPECT_NEAR(cube.position.y, start.y + 5, 0.5f);
    EXPECT_NEAR(cube.position.z, start.z, 0.5f);

    HandStep(h, 0);
    EXPECT_EQ(HeldId(), -1);
    for (int i = 0; i < 600 && !tb::IsAsleep(cube); ++i) TB_Oparation();
    EXPECT_TRUE(tb::IsAsleep(cube));
    EXPECT_NEAR(cube.position.x, start.x + 60, 1.0f);  // it fell straight down
    EXPECT_NEAR(cube.position.y, 5.1f, 0.3f);          // onto the floor
    float lowest = 1e9f;
    for (int i = 0; i < cube.vertexCount; ++i) lowest = std::fmin(lowest, cube.vertices[i].world.y);
    EXPECT_NEAR(lowest, 0.1f, 0.1f);
    EXPECT_NEAR(Body(bottom).position.y, 5.1f, 0.3f);
}

}  // namespace
