// The simulation step: the pair filter, which ordered pairs a step
// collides, the release of a held body touching the player, and whole
// scenes of sample cubes that land, stack and fall asleep.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "step/step.h"
#include "geom/geometry.h"
#include "interact/player.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::RigitBody;
using tb::Vec3f;
using tb::world;

bool SameParticles(const RigitBody& a, const RigitBody& b) {
    for (int i = 0; i < 4; ++i) {
        if (a.particles[i] != b.particles[i]) return false;
    }
    return true;
}

struct StepFilterCase {
    const char* name;
    float massA;
    int32_t restA;
    float massB;
    int32_t restB;
    bool passes;
};

class StepFilter : public ::testing::TestWithParam<StepFilterCase> {};

TEST_P(StepFilter, SkipsOnlyPairsThatCannotMove) {
    const StepFilterCase& c = GetParam();
    RigitBody a;
    RigitBody b;
    a.mass = c.massA;
    a.restFrames = c.restA;
    b.mass = c.massB;
    b.restFrames = c.restB;
    EXPECT_EQ(tb::PairPassesStepFilter(a, b), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepFilter,
    ::testing::Values(StepFilterCase{"BothAwake", 1, 0, 1, 0, true},
                      StepFilterCase{"BothImmovable", 100, 0, 100, 0, false},
                      StepFilterCase{"ImmovableAgainstAsleep", 100, 0, 1, 31, false},
                      StepFilterCase{"AsleepAgainstImmovable", 1, 31, 100, 30, true},
                      StepFilterCase{"AsleepAgainstAsleepImmovable", 1, 31, 100, 31, false},
                      StepFilterCase{"BothAsleep", 1, 31, 1, 31, false},
                      StepFilterCase{"AwakeAgainstAsleep", 1, 0, 1, 31, true},
                      StepFilterCase{"AsleepAgainstAwake", 1, 31, 1, 0, true},
                      StepFilterCase{"RestThirtyIsAwake", 1, 30, 1, 30, true},
                      StepFilterCase{"MovableAgainstImmovable", 1, 0, 100, 0, true},
                      StepFilterCase{"ImmovableAgainstAwake", 100, 0, 1, 30, true},
                      StepFilterCase{"Mass99IsMovable", 99, 0, 99, 0, true}),
    [](const ::testing::TestParamInfo<StepFilterCase>& info) { return info.param.name; });

// A small box A whose bottom corners sink 0.2 into the top face of a big
// box B, high above the floor. Only A's corners are inside B, so only the
// ordered pair (A, B) can find contact. Whether the step collided it shows
// as A's bit of value 16 (B immovable) or as a change of an asleep body.
struct OrderCase {
    const char* name;
    float massA;
    int32_t restA;
    float massB;
    int32_t restB;
    bool collided;
};

class StepPairOrder : public tbtest::WorldTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(StepPairOrder, CollidesTheOrderedPairsTheFilterPasses) {
    const OrderCase& c = GetParam();
    RigitBody& a = tbtest::AppendBoxBody({0, 58.8f, 0}, 4)->body;
    world.groupCounter += 1;
    RigitBody& b = tbtest::AppendBoxBody({0, 50, 0}, 5)->body;
    a.mass = c.massA;
    a.restFrames = c.restA;
    b.mass = c.massB;
    b.restFrames = c.restB;
    const RigitBody aBefore = a;
    const RigitBody bBefore = b;

    TB_Oparation();

    if (c.massB > 99) {
        EXPECT_EQ((a.flag & tb::kFlagTouchedImmovable) != 0, c.collided);
    } else if (c.restA > 30) {
        EXPECT_EQ(!SameParticles(a, aBefore), c.collided);
    } else {
        EXPECT_EQ(!SameParticles(b, bBefore), c.collided);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepPairOrder,
    ::testing::Values(OrderCase{"AsleepOntoImmovableAwake", 1, 31, 100, 30, true},
                      OrderCase{"AsleepOntoImmovableAsleep", 1, 31, 100, 31, false},
                      OrderCase{"AwakeOntoImmovableAsleep", 1, 0, 100, 31, true},
                      OrderCase{"ImmovableOntoImmovable", 100, 0, 100, 0, false},
                      OrderCase{"ImmovableOntoAsleep", 100, 0, 1, 31, false},
                      OrderCase{"AsleepOntoAsleep", 1, 31, 1, 31, false},
                      OrderCase{"AsleepOntoAwake", 1, 31, 1, 0, true}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// The hand holds one of two touching boxes (dragging it at its own
// centre, so the hand does not move it) and the other is the player.
struct ReleaseCase {
    const char* name;
    bool heldIsFirst;   // the first body's corners are inside the second
    float secondY;      // 24.8 touches, 30 leaves a gap
    bool released;
};

class ReleaseRule : public tbtest::WorldTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseRule, HeldBodyTouchingPlayerIsLetGo) {
    const ReleaseCase& c = GetParam();
    RigitBody& first = tbtest::AppendBoxBody({0, c.secondY + 4, 0}, 4)->body;
    world.groupCounter += 1;
    RigitBody& second = tbtest::AppendBoxBody({0, 20, 0}, 5)->body;
    RigitBody& held = c.heldIsFirst ? first : second;
    RigitBody& player = c.heldIsFirst ? second : first;
    tb::SetPlayer(player.id);
    held.flag = 3;  // dragged, not carried
    world.hand.heldBody = &held;
    world.hand.handMode = 2;
    world.hand.handOrigin = held.position;
    world.hand.handDistance = 0;
    world.hand.grabLocal = {0, 0, 0};

    TB_Oparation();

    EXPECT_EQ(world.hand.heldBody == nullptr, c.released);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseRule,
    ::testing::Values(ReleaseCase{"HeldFindsPlayer", true, 24.8f, true},
                      ReleaseCase{"PlayerFindsHeld", false, 24.8f, true},
                      ReleaseCase{"NoContactKeepsHold", true, 30.0f, false}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

// Whole scenes with the sample models.
class StepScene : public tbtest::WorldTest {
protected:
    static void Add(const std::string& model, Vec3f at) {
        const std::string path = tbtest::SourcePath("samples/models/" + model);
        TB_AddRigitObject(path.c_str(), at.x, at.y, at.z, 0, 0, 0);
    }
    static bool AllAsleep() {
        for (tb::RigitNode* n = world.head; n; n = n->next) {
            if (!tb::IsAsleep(n->body)) return false;
        }
        return true;
    }
    // Steps until every body sleeps; the number of steps, or -1.
    static int RunUntilAsleep(int maxSteps) {
        for (int step = 1; step <= maxSteps; ++step) {
            TB_Oparation();
            if (AllAsleep()) return step;
        }
        return -1;
    }
    static const RigitBody& Body(int32_t id) { return *tb::FindBody(id); }
    // Rests upright with its centre at height y, horizontally within a
    // quarter of a side of the centre of the body below (or of the point
    // under which it was dropped, for the lowest).
    static void ExpectRestingOn(int32_t id, int32_t belowId, float y) {
        const RigitBody& b = Body(id);
        const Vec3f under = belowId < 0 ? Vec3f{0, 0, 0} : Body(belowId).position;
        EXPECT_NEAR(b.position.y, y, kHeightTolerance) << "body " << id;
        EXPECT_NEAR(b.position.x, under.x, kSideTolerance) << "body " << id;
        EXPECT_NEAR(b.position.z, under.z, kSideTolerance) << "body " << id;
        EXPECT_GT(b.axisY.y, 0.999f) << "body " << id;
    }
    // A cube of side 10 whose corners touch the floor rests with its
    // centre near 5.1; each cube above adds its side. A little sinking
    // into the body below is allowed. Resting contacts let a cube creep
    // sideways a little before it falls asleep.
    static constexpr float kHeightTolerance = 0.4f;
    static constexpr float kSideTolerance = 2.5f;
};

TEST_F(StepScene, CubeLandsOnCubeAndThePairRests) {
    Add("cube10.mqo", {0, 5.1f, 0});
    Add("cube10.mqo", {0, 17, 0});
    EXPECT_GT(RunUntilAsleep(2000), 0);
    ExpectRestingOn(0, -1, 5.1f);
    ExpectRestingOn(1, 0, 15.1f);
}

TEST_F(StepScene, StackOfThreeStandsAndSleeps) {
    Add("cube10.mqo", {0, 5.1f, 0});
    Add("cube10.mqo", {0, 16, 0});
    Add("cube10.mqo", {0, 27, 0});
    EXPECT_GT(RunUntilAsleep(3000), 0);
    ExpectRestingOn(0, -1, 5.1f);
    ExpectRestingOn(1, 0, 15.1f);
    ExpectRestingOn(2, 1, 25.1f);
    // Asleep means unchanged from here on.
    const RigitBody top = Body(2);
    for (int i = 0; i < 10; ++i) TB_Oparation();
    EXPECT_TRUE(SameParticles(Body(2), top));
}

TEST_F(StepScene, CubeRestsOnImmovableBody) {
    Add("cube20.mqo", {0, 10.1f, 0});
    TB_SetRigit_m_and_f(0, 100, 0.05);
    const RigitBody base = Body(0);
    Add("cube10.mqo", {0, 27, 0});
    // The immovable base never sleeps or moves; the cube does sleep.
    bool asleep = false;
    for (int step = 0; step < 2000 && !asleep; ++step) {
        TB_Oparation();
        asleep = tb::IsAsleep(Body(1));
    }
    EXPECT_TRUE(asleep);
    EXPECT_TRUE(SameParticles(Body(0), base));
    ExpectRestingOn(1, 0, 25.1f);
    EXPECT_TRUE(Body(1).flag & tb::kFlagTouchedImmovable);
}

// Two cubes of side 10 as two objects of one model file (one group), one
// on the floor and one 5 above it.
std::string TwoCubeModel() {
    std::ostringstream text;
    text << "Metasequoia Document\nFormat Text Ver 1.0\n\n";
    const float bottoms[2] = {0.1f, 15.1f};
    for (int k = 0; k < 2; ++k) {
        text << "Object \"cube" << k << "\" {\n\tvertex 8 {\n";
        for (int i = 0; i < 8; ++i) {
            const float x = (i & 1) ? 5.0f : -5.0f;
            const float y = bottoms[k] + ((i & 2) ? 10.0f : 0.0f);
            const float z = (i & 4) ? -5.0f : 5.0f;
            text << "\t\t" << x << " " << y << " " << z << "\n";
        }
        text << "\t}\n\tface 12 {\n";
        const int faces[12][3] = {{0, 6, 2}, {0, 4, 6}, {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4},
                                  {2, 7, 3}, {2, 6, 7}, {0, 3, 1}, {0, 2, 3}, {4, 5, 7}, {4, 7, 6}};
        for (const auto& f : faces) {
            text << "\t\t3 V(" << f[0] << " " << f[1] << " " << f[2]
                 << ") M(0) UV(0 0 1 0 1 1)\n";
        }
        text << "\t}\n}\n";
    }
    text << "Eof\n";
    return text.str();
}

struct GroupCase {
    const char* name;
    int flag;
    float upperRestY;
};

class SameGroup : public StepScene, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(SameGroup, BitOneDecidesWhetherTheGroupCollides) {
    const GroupCase& c = GetParam();
    const std::string path = tbtest::WriteTempFile("two_cubes.mqo", TwoCubeModel());
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(TB_GetRigitNum(), 2);
    ASSERT_EQ(Body(0).groupId, Body(1).groupId);
    TB_SetRigitFlag(0, c.flag);
    TB_SetRigitFlag(1, c.flag);
    EXPECT_GT(RunUntilAsleep(2000), 0);
    ExpectRestingOn(0, -1, 5.1f);
    ExpectRestingOn(1, 0, c.upperRestY);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameGroup,
                         ::testing::Values(GroupCase{"Collide", 11, 15.1f},
                                           GroupCase{"PassThrough", 10, 5.1f}),
                         [](const ::testing::TestParamInfo<GroupCase>& info) {
                             return info.param.name;
                         });

TEST_F(StepScene, FallingCubeWakesSleeperAndRestsOnIt) {
    Add("cube10.mqo", {0, 5.1f, 0});
    ASSERT_GT(RunUntilAsleep(1000), 0);
    const RigitBody sleeper = Body(0);
    Add("cube10.mqo", {0, 40, 0});

    // While the falling cube is far away the sleeper stays untouched.
    TB_Oparation();
    EXPECT_TRUE(SameParticles(Body(0), sleeper));
    bool woken = false;
    for (int step = 0; step < 200 && !woken; ++step) {
        TB_Oparation();
        woken = Body(0).restFrames == 0;
    }
    EXPECT_TRUE(woken);
    EXPECT_GT(RunUntilAsleep(2000), 0);
    ExpectRestingOn(0, -1, 5.1f);
    ExpectRestingOn(1, 0, 15.1f);
}

}  // namespace
