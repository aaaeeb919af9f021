// The exported accessors, setters and lifetime calls, on hand-made bodies.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::RigitBody;
using tb::RigitNode;
using tb::world;

// A body with every field the exports read or write set to a distinct
// value, so a write to the wrong body or field shows.
RigitBody* AddBody(int32_t seed) {
    // The node owns the body by value, so the returned pointer points into the list node and is of
    // use only while that node stays in the list.
    auto* node = new RigitNode;
    RigitBody& b = node->body;
    const float s = static_cast<float>(seed);
    b.gravity = 0.1f + s;
    b.damping = 0.97f - s / 100.0f;
    for (int i = 0; i < 4; ++i) {
        // Each particle gets its own point: with seed 1, particle 2 is (3, 2.333, -1). Swapped
        // particles or bodies therefore cannot compare equal by chance.
        b.particles[i] = {s + i, 1.0f / 3.0f + i, -s};
        b.previous[i] = b.particles[i];
    }
    b.position = {0.1f + s, 2.7f, -1.0f / 3.0f};
    b.axisY = {0.01f, 0.9999f, -0.02f};
    // The rest count starts above 0, so the gravity switch test can see it being set to 0.
    b.restFrames = 10 + seed;
    // 11 is neither the deletion mark 4 nor any value the flag cases store, so an untouched flag
    // can be told from a written one.
    b.flag = 11;
    b.triangleCount = 12 + seed;
    // The seeds used here give masses from 1 to 4, far below the 100 that the setter test expects
    // to be immovable.
    b.mass = 1.0f + s;
    b.friction = 0.05f;
    // id and groupId are not set above; the tests count on ids 0, 1, 2 in the order of adding once
    // the body is in the list.
    tb::AppendBody(node);
    return &b;
}

// The fields an export may change, for "nothing changed" checks.
struct BodyFields {
    float gravity, damping, mass, friction;
    tb::Vec3f particles[4], previous[4], position, axisY;
    int32_t restFrames, id, groupId, triangleCount;
    uint8_t flag;
};

BodyFields FieldsOf(const RigitBody& b) {
    BodyFields f;
    // This also clears the padding after the one-byte flag. Same compares whole structs with
    // memcmp, so leftover bytes there could make equal bodies look different.
    std::memset(&f, 0, sizeof f);
    f.gravity = b.gravity;
    f.damping = b.damping;
    f.mass = b.mass;
    f.friction = b.friction;
    for (int i = 0; i < 4; ++i) {
        f.particles[i] = b.particles[i];
        f.previous[i] = b.previous[i];
    }
    f.position = b.position;
    f.axisY = b.axisY;
    f.restFrames = b.restFrames;
    f.id = b.id;
    f.groupId = b.groupId;
    f.triangleCount = b.triangleCount;
    f.flag = b.flag;
    return f;
}

// The result is in list order. An index equals a body's id only while nothing has been deleted,
// which the setter test relies on when it edits expected[1].
std::vector<BodyFields> Snapshot() {
    std::vector<BodyFields> all;
    for (const RigitNode* n = world.head; n; n = n->next) all.push_back(FieldsOf(n->body));
    return all;
}

// The comparison is by bits, so 0.0 and -0.0 count as different. The empty check keeps a possibly
// null data() away from memcmp.
bool Same(const std::vector<BodyFields>& a, const std::vector<BodyFields>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(BodyFields)) == 0);
}

class Exports : public tbtest::WorldTest {};

TEST_F(Exports, BodyCountFollowsAddDeleteAndClear) {
    EXPECT_EQ(TB_GetRigitNum(), 0);
    // Each of the three removing calls must also cope with a world that has no bodies.
    TB_Delete();
    TB_RigitEnd();
    TB_Clear();
    EXPECT_EQ(TB_GetRigitNum(), 0);
    for (int i = 0; i < 3; ++i) AddBody(i);
    EXPECT_EQ(TB_GetRigitNum(), 3);
    TB_Delete();  // nothing marked
    EXPECT_EQ(TB_GetRigitNum(), 3);
    // Setting the flag to 4 only marks the body; the count drops when TB_Delete runs. Body 1 has a
    // neighbour on both sides in the list.
    TB_SetRigitFlag(1, 4);
    TB_Delete();
    EXPECT_EQ(TB_GetRigitNum(), 2);
    TB_Clear();
    EXPECT_EQ(TB_GetRigitNum(), 0);
}

TEST_F(Exports, TriangleCountAndStatOfTheNamedBody) {
    for (int i = 0; i < 3; ++i) AddBody(i);
    for (int32_t id = 0; id < 3; ++id) {
        const RigitBody& b = *tb::FindBody(id);
        EXPECT_EQ(TB_GetRigitTnum(id), 12 + id);
        // The outputs start with values that no body here has, so a component the call leaves
        // unwritten fails the checks below.
        TB_Vec3d pos{9, 9, 9}, up{9, 9, 9};
        int rest = 99;
        TB_GetRigitStat(id, &pos, &up, &rest);
        // Floats widened exactly, not re-rounded through decimal.
        EXPECT_EQ(pos.x, static_cast<double>(b.position.x));
        EXPECT_EQ(pos.y, static_cast<double>(b.position.y));
        EXPECT_EQ(pos.z, static_cast<double>(b.position.z));
        // The expected value is the widened float, about 0.00999999978, and not the double 0.01,
        // which would not compare equal.
        EXPECT_EQ(up.x, static_cast<double>(0.01f));
        EXPECT_EQ(up.y, static_cast<double>(0.9999f));
        EXPECT_EQ(up.z, static_cast<double>(-0.02f));
        EXPECT_EQ(rest, 10 + id);
    }
}

TEST_F(Exports, SettersRoundDoublesToNearestFloatAndTouchOnlyTheirFields) {
    for (int i = 0; i < 3; ++i) AddBody(i);
    // The snapshot is edited by hand in just the four fields the setters own. Comparing all bodies
    // with it then proves both the new values and that nothing else moved.
    std::vector<BodyFields> expected = Snapshot();
    // 0.1 lies between two floats; truncation would give the lower one.
    TB_SetRigit_m_and_f(1, 100.0, 0.1);
    TB_SetRigitGraDam(1, 0.3, 0.9);
    expected[1].mass = 100.0f;
    // 0.1f is about 0.1000000015, the nearer neighbour of 0.1; the lower one, about 0.0999999940,
    // would fail the bitwise comparison.
    expected[1].friction = 0.1f;
    expected[1].gravity = 0.3f;
    expected[1].damping = 0.9f;
    EXPECT_TRUE(Same(Snapshot(), expected));
    EXPECT_TRUE(tb::IsImmovable(*tb::FindBody(1)));
}

struct FlagCase {
    int value;
    uint8_t stored;
};

// GoogleTest finds this by argument-dependent lookup and prints the flag value of a failing case
// instead of the raw bytes of the struct.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.value; }

class ExportsFlag : public Exports, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ExportsFlag, StoresTheLowByteOnly) {
    AddBody(0);
    AddBody(1);
    // Only the low eight bits survive: 0x1234 becomes 0x34, -1 becomes 0xFF and INT_MIN becomes 0.
    // Body 0 must keep its 11.
    TB_SetRigitFlag(1, GetParam().value);
    EXPECT_EQ(tb::FindBody(1)->flag, GetParam().stored);
    EXPECT_EQ(tb::FindBody(0)->flag, 11);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportsFlag,
                         ::testing::Values(FlagCase{0, 0}, FlagCase{0x104, 4}, FlagCase{0xFF, 0xFF},
                                           FlagCase{0x1234, 0x34}, FlagCase{-1, 0xFF},
                                           FlagCase{INT_MIN, 0}));

TEST_F(Exports, FlagWithHighBitsStillMarksForDeletion) {
    for (int i = 0; i < 3; ++i) AddBody(i);
    // The low byte of 0x104 is 4, so TB_Delete must treat the body as marked. The bodies left
    // behind keep their ids.
    TB_SetRigitFlag(2, 0x104);
    TB_Delete();
    EXPECT_EQ(TB_GetRigitNum(), 2);
    EXPECT_EQ(tb::FindBody(2), nullptr);
    EXPECT_NE(tb::FindBody(0), nullptr);
    EXPECT_NE(tb::FindBody(1), nullptr);
}

TEST_F(Exports, GravitySwitchWakesEveryBodyAndTogglesOnlyWithBodies) {
    TB_SetGravitySwitch();
    EXPECT_TRUE(tb::gravitySwitch);  // no bodies: unchanged
    for (int i = 0; i < 3; ++i) AddBody(i);
    // The bodies come in with rest counts 10, 11 and 12, so the zeros below can only come from
    // this call.
    TB_SetGravitySwitch();
    EXPECT_FALSE(tb::gravitySwitch);
    for (const RigitNode* n = world.head; n; n = n->next) EXPECT_EQ(n->body.restFrames, 0);
    // Body 2 is put back to rest to show that switching gravity on wakes bodies just as switching
    // it off does.
    tb::FindBody(2)->restFrames = 40;
    TB_SetGravitySwitch();
    EXPECT_TRUE(tb::gravitySwitch);
    EXPECT_EQ(tb::FindBody(2)->restFrames, 0);
    // Emptied again: the switch keeps its value, off or on.
    TB_SetGravitySwitch();
    TB_Clear();
    TB_SetGravitySwitch();
    EXPECT_FALSE(tb::gravitySwitch);
}

TEST_F(Exports, ClearIsTheSameFunctionAsRigitEnd) {
    // The volatile pointers force the addresses to be loaded at run time. Otherwise the compiler
    // could assume that two functions with different names have different addresses and settle the
    // comparison itself.
    void (*volatile clearFn)(void) = &TB_Clear;
    void (*volatile endFn)(void) = &TB_RigitEnd;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(clearFn), reinterpret_cast<uintptr_t>(endFn));
}

TEST_F(Exports, ClearAndRigitEndRemoveBodiesAndJointsAndRestartIds) {
    using Call = void (*)(void);
    // Both calls run through the same steps in one world. The TB_Clear at the end of the loop
    // empties it for the next pass, while the group counter carries over.
    for (Call clear : {Call{&TB_Clear}, Call{&TB_RigitEnd}}) {
        RigitBody* a = AddBody(0);
        RigitBody* b = AddBody(1);
        // The counter is raised so that it cannot be 0, and a clear that reset it would show.
        world.groupCounter += 1;
        tb::JointRecord j{};
        j.bodyA = a;
        j.bodyB = b;
        world.joints.push_back(j);
        // The joint, the player and the hand all hold raw pointers to bodies; any that survived
        // the clear would point at a removed body.
        world.playerBody = a;
        world.hand.heldBody = b;
        const int32_t groups = world.groupCounter;
        clear();
        EXPECT_EQ(TB_GetRigitNum(), 0);
        EXPECT_TRUE(world.joints.empty());
        EXPECT_EQ(world.playerBody, nullptr);
        EXPECT_EQ(world.hand.heldBody, nullptr);
        EXPECT_EQ(world.groupCounter, groups);
        // Ids start again at 0, but the group number goes on from the counter's value before the
        // clear.
        RigitBody* fresh = AddBody(0);
        EXPECT_EQ(fresh->id, 0);
        EXPECT_EQ(fresh->groupId, groups);
        TB_Clear();
    }
}

TEST_F(Exports, ModelWithThreeObjectsGivesThreeUprightBodiesAtRest) {
    const std::string path = tbtest::SourcePath("samples/models/multi.mqo");
    TB_AddRigitObject(path.c_str(), 0, 30, 0, 0, 0, 0);
    ASSERT_EQ(TB_GetRigitNum(), 3);
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(TB_GetRigitTnum(id), 12);
        TB_Vec3d pos{}, up{};
        int rest = 99;
        TB_GetRigitStat(id, &pos, &up, &rest);
        EXPECT_NEAR(up.x, 0.0, 1e-5);
        EXPECT_NEAR(up.y, 1.0, 1e-5);
        EXPECT_NEAR(up.z, 0.0, 1e-5);
        EXPECT_EQ(rest, 0);
        // The placement's y of 30 becomes the height of each body's position, within float
        // rounding.
        EXPECT_NEAR(pos.y, 30.0, 1e-4);
    }
}

TEST_F(Exports, MassAbove99MakesABodyImmovable) {
    const std::string path = tbtest::SourcePath("samples/models/cube10.mqo");
    TB_AddRigitObject(path.c_str(), 0, 20, 0, 0, 0, 0);
    TB_AddRigitObject(path.c_str(), 30, 20, 0, 0, 0, 0);
    // Body 0 gets mass 100, while its twin, placed 30 further along x, keeps the mass it was built
    // with.
    TB_SetRigit_m_and_f(0, 100.0, 0.05);
    TB_Vec3d start{}, up{};
    int rest = 0;
    TB_GetRigitStat(0, &start, &up, &rest);
    for (int i = 0; i < 60; ++i) TB_Oparation();
    TB_Vec3d fixed{}, fell{};
    TB_GetRigitStat(0, &fixed, &up, &rest);
    TB_GetRigitStat(1, &fell, &up, &rest);
    // The comparison is exact on purpose: an immovable body must not drift even by rounding over
    // the 60 steps.
    EXPECT_EQ(fixed.x, start.x);
    EXPECT_EQ(fixed.y, start.y);
    EXPECT_EQ(fixed.z, start.z);
    EXPECT_LT(fell.y, 15.0);  // the movable twin fell
}

// Ids that no live body has: negative, too large, deleted.
class ExportsUnknownId : public Exports, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Exports::SetUp();
        for (int i = 0; i < 4; ++i) AddBody(i);
        // Removing id 2 leaves a gap: three bodies live, yet 3 is a valid id and 2 is not. A
        // lookup by position or by count would give itself away.
        TB_SetRigitFlag(2, 4);
        TB_Delete();  // live ids 0, 1, 3
    }
};

TEST_P(ExportsUnknownId, ReadsGiveZerosAndSettersChangeNothing) {
    const int id = GetParam();
    const std::vector<BodyFields> before = Snapshot();
    const bool gravity = tb::gravitySwitch;

    EXPECT_EQ(TB_GetRigitTnum(id), 0);
    // The outputs start at 7, so the zeros below show that the call writes them even when it finds
    // no body.
    TB_Vec3d pos{7, 7, 7}, up{7, 7, 7};
    int rest = 7;
    TB_GetRigitStat(id, &pos, &up, &rest);
    EXPECT_EQ(pos.x, 0.0);
    EXPECT_EQ(pos.y, 0.0);
    EXPECT_EQ(pos.z, 0.0);
    EXPECT_EQ(up.x, 0.0);
    EXPECT_EQ(up.y, 0.0);
    EXPECT_EQ(up.z, 0.0);
    EXPECT_EQ(rest, 0);

    TB_SetRigit_m_and_f(id, 500.0, 0.5);
    TB_SetRigitGraDam(id, 0.0, 0.5);
    TB_SetRigitFlag(id, 4);
    const TB_Vec3d kick{1, 2, 3};
    TB_SetRigitAddSpd(id, &kick);
    // One comparison covers all four setter calls, since an unknown id must not fall through to
    // some other body.
    EXPECT_TRUE(Same(Snapshot(), before));
    EXPECT_EQ(tb::gravitySwitch, gravity);

    TB_Delete();  // the flag call above marked nothing
    EXPECT_EQ(TB_GetRigitNum(), 3);
}

// 2 was deleted in SetUp and 4 is one past the last id given out; the others are negative or far
// too large.
INSTANTIATE_TEST_SUITE_P(Ids, ExportsUnknownId, ::testing::Values(-1, INT_MIN, 2, 4, 1000, INT_MAX));

}  // namespace
