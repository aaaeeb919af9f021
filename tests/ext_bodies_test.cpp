// Extension calls on one body and the world's settings: the frame for
// drawing, the pose as a quaternion, velocity, waking, placing, and the
// read-back of what the classic setters set.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "geom/geometry.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

using tbtest::WorldTest;

// l times m for a row vector, summed in the order the header states.
tb::Vec3f TimesMatrix(tb::Vec3f l, const float m[16]) {
    // The parentheses fix the order of the float additions. The transform test compares this
    // result bit for bit, so another grouping could round differently and fail. Elements 12 to 14
    // are the translation.
    return {((l.x * m[0] + l.y * m[4]) + l.z * m[8]) + m[12],
            ((l.x * m[1] + l.y * m[5]) + l.z * m[9]) + m[13],
            ((l.x * m[2] + l.y * m[6]) + l.z * m[10]) + m[14]};
}

// v turned by the unit quaternion q (x, y, z, w), in double.
void Rotate(const double q[4], const double v[3], double out[3]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // t is twice the cross product of q's vector part with v, and the result is v + w*t + (vector
    // part cross t). For q = (0, s, 0, s) with s*s = 0.5 and v = (1, 0, 0), t is (0, 0, -2s) and
    // out becomes (0, 0, -1), a quarter turn about y.
    const double tx = 2 * (y * v[2] - z * v[1]);
    const double ty = 2 * (z * v[0] - x * v[2]);
    const double tz = 2 * (x * v[1] - y * v[0]);
    out[0] = v[0] + w * tx + (y * tz - z * ty);
    out[1] = v[1] + w * ty + (z * tx - x * tz);
    out[2] = v[2] + w * tz + (x * ty - y * tx);
}

// Steps the whole world until the body's rest counter passes kSleepFrames, and fails if 600 steps
// are not enough. The id must belong to a body, since the lookup is dereferenced directly.
void SettleAsleep(int id) {
    for (int s = 0; s < 600 && tb::FindBody(id)->restFrames <= tb::kSleepFrames; ++s) TB_Oparation();
    ASSERT_GT(tb::FindBody(id)->restFrames, tb::kSleepFrames);
}

TEST_F(WorldTest, TransformMapsEveryLocalPointExactlyAsTheBodyDoes) {
    const int id = tbtest::AddSample("multi.mqo", {20, 40, -10});
    const std::string tall = tbtest::SourcePath("samples/models/tallbox.mqo");
    TB_AddRigitObject(tall.c_str(), -30, 30, 0, 30, 50, 70);
    // Stepping first gives the bodies poses that come out of the simulation, not only the ones
    // they were added with.
    for (int s = 0; s < 120; ++s) TB_Oparation();
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next) {
        const tb::RigitBody& b = n->body;
        float m[16];
        TBX_GetRigitTransform(b.id, m);
        // With row vectors the fourth column must be 0, 0, 0, 1, which is why TimesMatrix can
        // leave it out.
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
        for (const tb::VertexRecord& v : b.vertices) {
            const tb::Vec3f expected = tb::BodyToWorld(b, v.local);
            const tb::Vec3f got = TimesMatrix(v.local, m);
            // A byte comparison is stricter than ==: it also tells 0.0 from -0.0.
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "body " << b.id;
        }
    }
    (void)id;
}

TEST_F(WorldTest, TransformOfAnUnknownIdIsTheIdentity) {
    tbtest::AddSample("cube2.mqo", {0, 10, 0});
    float m[16];
    // The 7s make an element that the call leaves unwritten show up, as 7 is neither of the
    // expected values.
    for (float& v : m) v = 7;
    TBX_GetRigitTransform(5, m);
    // The multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 by 4 matrix stored in one run.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    TBX_GetRigitTransform(0, nullptr);  // nothing to write, no crash
}

TEST_F(WorldTest, PoseQuaternionTurnsTheWorldAxesOntoTheBodyAxes) {
    const std::string cube = tbtest::SourcePath("samples/models/cube10.mqo");
    // A table of turns, including ones near each branch of the conversion.
    const double turns[][3] = {{0, 0, 0},    {0, 90, 0},  {0, 180, 0}, {180, 0, 0},
                               {0, 0, 180},  {30, 60, 90}, {-170, 5, 120}, {45, -135, 10}};
    for (const auto& t : turns) {
        // Ids restart at 0 after a reset, so the pose can be asked for as body 0 in every round.
        tb::ResetWorld();
        TB_AddRigitObject(cube.c_str(), 5, 50, 7, t[0], t[1], t[2]);
        const tb::RigitBody& b = tb::world.head->body;
        double p[3], q[4];
        TBX_GetRigitPose(0, p, q);
        EXPECT_EQ(p[0], b.position.x);
        EXPECT_EQ(p[1], b.position.y);
        EXPECT_EQ(p[2], b.position.z);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
        // q and -q describe the same turn; a w of 0 or more settles which of the two is returned,
        // except at w = 0.
        EXPECT_GE(q[3], 0.0);
        const tb::Vec3f axes[3] = {b.axisX, b.axisY, b.axisZ};
        for (int k = 0; k < 3; ++k) {
            // e is the unit vector along world axis k. Turned by q it must land on the body's own
            // axis k, within a tolerance that allows for the axes being held as floats.
            const double e[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
            double r[3];
            Rotate(q, e, r);
            EXPECT_NEAR(r[0], axes[k].x, 1e-5) << t[0] << " " << t[1] << " " << t[2];
            EXPECT_NEAR(r[1], axes[k].y, 1e-5);
            EXPECT_NEAR(r[2], axes[k].z, 1e-5);
        }
    }
    // The 9s prove that an unknown id gets written results: the origin and the identity quaternion
    // (0, 0, 0, 1).
    double p[3] = {9, 9, 9}, q[4] = {9, 9, 9, 9};
    TBX_GetRigitPose(42, p, q);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_EQ(q[2], 0.0);
    EXPECT_EQ(q[3], 1.0);
    TBX_GetRigitPose(0, nullptr, nullptr);
}

TEST_F(WorldTest, VelocityIsTheParticlesMeanMotionPerStep) {
    const int id = tbtest::AddSample("cube10.mqo", {0, 100, 0});
    double v[3] = {9, 9, 9};
    TBX_GetRigitVelocity(id, v);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    const TB_Vec3d push = {0.5, 0, -0.25};
    TB_SetRigitAddSpd(id, &push);
    // The push must be readable at once, with no step in between.
    TBX_GetRigitVelocity(id, v);
    EXPECT_FLOAT_EQ(v[0], 0.5);
    EXPECT_FLOAT_EQ(v[1], 0.0);
    EXPECT_FLOAT_EQ(v[2], -0.25);
    // In free fall the motion grows by the gravity every step (damped).
    for (int s = 0; s < 10; ++s) TB_Oparation();
    const tb::RigitBody& b = *tb::FindBody(id);
    tb::Vec3f mean = {0, 0, 0};
    for (int k = 0; k < 4; ++k) mean += b.particles[k] - b.previous[k];
    TBX_GetRigitVelocity(id, v);
    // The sum over the four particles is quartered in float and only then widened. The exact
    // comparison relies on this order; dividing in double could give other low bits.
    EXPECT_EQ(v[1], static_cast<double>(mean.y * 0.25f));
    EXPECT_LT(v[1], -0.5);
    // v still holds the falling motion here, so the zeros must come from the call for the unknown
    // id.
    TBX_GetRigitVelocity(77, v);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    TBX_GetRigitVelocity(id, nullptr);
}

TEST_F(WorldTest, WakeSetsTheRestCounterToZero) {
    const int id = tbtest::AddSample("cube10.mqo", {0, 5.2f, 0});
    SettleAsleep(id);
    TBX_WakeRigit(id);
    TB_Vec3d p, up;
    // Starting at -1 shows that the 0 was written. No step runs between the wake and the read, so
    // the counter is seen as the wake left it.
    int rest = -1;
    TB_GetRigitStat(id, &p, &up, &rest);
    EXPECT_EQ(rest, 0);
    TBX_WakeRigit(99);  // unknown id: nothing
}

TEST_F(WorldTest, SetPosePlacesTheBodyAtRestAsAnAddWouldPlaceIt) {
    const std::string cube = tbtest::SourcePath("samples/models/cube20.mqo");
    // The reference is the matrix a plain add gives for this position and these angles. The world
    // is then reset, and a second body is brought to the same pose by the setter.
    TB_AddRigitObject(cube.c_str(), 300, 200, -40, 30, 60, 90);
    float reference[16];
    TBX_GetRigitTransform(0, reference);
    tb::ResetWorld();
    const int id = tbtest::AddSample("cube20.mqo", {0, 10.1f, 0});
    const TB_Vec3d push = {1, 2, 3};
    TB_SetRigitAddSpd(id, &push);
    // The push and the step leave the body moving, so the zero velocity checked further down shows
    // that placing it discards earlier motion.
    TB_Oparation();
    const double position[3] = {300, 200, -40};
    const double angles[3] = {30, 60, 90};
    ASSERT_EQ(TBX_SetRigitPose(id, position, angles), TBX_OK);
    float m[16];
    TBX_GetRigitTransform(id, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], reference[i], 2e-4) << i;
    double v[3];
    TBX_GetRigitVelocity(id, v);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    // Drawn at the new place at once.
    const TB_DrawVertex* poly = TB_GetRigitPoly(id);
    // Each triangle has three vertices. The margin of 20 leaves room for the body's extent around
    // its centre, while a mesh still at the old place, near x = 0, would miss x = 300 by far.
    for (int i = 0; i < 3 * TB_GetRigitTnum(id); ++i) {
        EXPECT_NEAR(poly[i].y, 200.0, 20.0);
        EXPECT_NEAR(poly[i].x, 300.0, 20.0);
    }
}

TEST_F(WorldTest, SetPoseKeepsAnAsleepBodyAsleep) {
    const int id = tbtest::AddSample("cube10.mqo", {0, 5.2f, 0});
    SettleAsleep(id);
    const int rest = tb::FindBody(id)->restFrames;
    const double position[3] = {100, 5.2, 50};
    const double angles[3] = {0, 45, 0};
    ASSERT_EQ(TBX_SetRigitPose(id, position, angles), TBX_OK);
    EXPECT_EQ(tb::FindBody(id)->restFrames, rest);
    // This has to be a copy: the step works on the body in the world, and a reference would
    // compare it with itself.
    const tb::RigitBody before = *tb::FindBody(id);
    TB_Oparation();
    const tb::RigitBody& after = *tb::FindBody(id);
    // Identical particle bytes after a step show that the body really stayed asleep at its new
    // place, beyond the counter being kept.
    EXPECT_EQ(std::memcmp(before.particles, after.particles, sizeof before.particles), 0);
    EXPECT_NEAR(after.position.x, 100.0f, 1e-3);
    EXPECT_NEAR(after.position.z, 50.0f, 1e-3);
}

TEST_F(WorldTest, SetPoseRefusesUnknownIdsAndBadNumbers) {
    const int id = tbtest::AddSample("cube10.mqo", {0, 30, 0});
    const tb::RigitBody before = *tb::FindBody(id);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double ok[3] = {0, 10, 0};
    const double bad[3] = {0, nan, 0};
    // This value is finite, so its refusal shows a limit on the size of a position as well as the
    // check for NaN.
    const double far[3] = {0, 1e7, 0};
    EXPECT_EQ(TBX_SetRigitPose(id + 1, ok, ok), TBX_ERROR_UNKNOWN_ID);
    EXPECT_EQ(TBX_SetRigitPose(id, nullptr, ok), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_SetRigitPose(id, ok, nullptr), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_SetRigitPose(id, bad, ok), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_SetRigitPose(id, ok, bad), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_SetRigitPose(id, far, ok), TBX_ERROR_ARGUMENT);
    const tb::RigitBody& after = *tb::FindBody(id);
    // Refused calls must change nothing. Comparing both the present and the previous particles
    // covers the place and the motion.
    EXPECT_EQ(std::memcmp(before.particles, after.particles, sizeof before.particles), 0);
    EXPECT_EQ(std::memcmp(before.previous, after.previous, sizeof before.previous), 0);
}

TEST_F(WorldTest, SettingsReadBackWhatTheClassicSettersSet) {
    EXPECT_EQ(TBX_GetGravitySwitch(), 1);
    const int a = tbtest::AddSample("cube2.mqo", {0, 10, 0});
    const int b = tbtest::AddSample("cube2.mqo", {10, 10, 0});
    const int c = tbtest::AddSample("cube2.mqo", {20, 10, 0});
    // The setter takes no value and flips the switch: 1 becomes 0, and a second call brings back
    // 1.
    TB_SetGravitySwitch();
    EXPECT_EQ(TBX_GetGravitySwitch(), 0);
    TB_SetGravitySwitch();
    EXPECT_EQ(TBX_GetGravitySwitch(), 1);

    EXPECT_EQ(TBX_GetRigitFlag(a), 11);
    // The bit 0x100 does not survive: 0x119 reads back as 0x19. The 11 checked before is the flag
    // a newly added body carries.
    TB_SetRigitFlag(a, 0x119);
    EXPECT_EQ(TBX_GetRigitFlag(a), 0x19);
    EXPECT_EQ(TBX_GetRigitFlag(99), 0);

    double mass = -1, friction = -1;
    TBX_GetRigitMass(b, &mass, &friction);
    EXPECT_EQ(mass, 1.0);
    // Friction passes through a float, so the expected value is the float widened to double; the
    // double 0.05 would not compare equal.
    EXPECT_EQ(friction, static_cast<double>(0.05f));
    TB_SetRigit_m_and_f(b, 150, 0.3);
    TBX_GetRigitMass(b, &mass, &friction);
    EXPECT_EQ(mass, 150.0);
    EXPECT_EQ(friction, static_cast<double>(0.3f));
    TBX_GetRigitMass(99, &mass, &friction);
    EXPECT_EQ(mass, 0.0);
    EXPECT_EQ(friction, 0.0);
    TBX_GetRigitMass(b, nullptr, nullptr);

    EXPECT_EQ(TBX_GetRigitPlayer(), -1);
    TB_SetRigitPlayer(c);
    EXPECT_EQ(TBX_GetRigitPlayer(), c);
    // Naming an unknown id does not keep the earlier player c; the read-back returns to -1,
    // meaning none.
    TB_SetRigitPlayer(99);
    EXPECT_EQ(TBX_GetRigitPlayer(), -1);
}

TEST_F(WorldTest, IdsComeInListOrderUpToTheCapacity) {
    EXPECT_EQ(TBX_GetRigitIds(nullptr, 0), 0);
    for (int i = 0; i < 4; ++i) tbtest::AddSample("cube2.mqo", {10.0f * i, 10, 0});
    // Flag 4 marks body 1 for TB_Delete. The body added next gets id 4 and not the freed 1, so the
    // list reads 0, 2, 3, 4.
    TB_SetRigitFlag(1, 4);
    TB_Delete();
    tbtest::AddSample("cube2.mqo", {50, 10, 0});
    int ids[8];
    for (int& i : ids) i = -9;
    EXPECT_EQ(TBX_GetRigitIds(ids, 8), 4);
    // Five elements are compared for four bodies, so the trailing -9 shows that nothing is written
    // past the last id.
    EXPECT_EQ(std::vector<int>(ids, ids + 5), (std::vector<int>{0, 2, 3, 4, -9}));
    for (int& i : ids) i = -9;
    // The return value is the number of bodies, not of ids written: with room for 2 it is still 4,
    // and the third slot keeps its -9. A caller can therefore ask for the size first.
    EXPECT_EQ(TBX_GetRigitIds(ids, 2), 4);
    EXPECT_EQ(std::vector<int>(ids, ids + 3), (std::vector<int>{0, 2, -9}));
    EXPECT_EQ(TBX_GetRigitIds(ids, -3), 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(TBX_GetRigitIds(nullptr, 8), 4);
}

}  // namespace

namespace {

// Each setting is first moved away from its starting value, so that the checks after the reset
// cannot pass by default.
TEST_F(WorldTest, ResetWorldGivesTheStateOfAFreshLibrary) {
    tbtest::AddSample("cube10.mqo", {0, 30, 0});
    tbtest::AddSample("chain.mqo", {40, 0, 0});
    TB_SetRigitPlayer(0);
    TB_SetGravitySwitch();
    const TB_Vec3d origin = {50, 30, 0};
    TB_SetRigitHand(&origin, 0, 0, 5, 5, 0, 1, 1);
    TB_Oparation();  // a release step: the hand's distance becomes 200
    TBX_ResetWorld();
    EXPECT_EQ(TB_GetRigitNum(), 0);
    EXPECT_EQ(TBX_GetJointNum(), 0);
    EXPECT_EQ(TBX_GetGravitySwitch(), 1);
    EXPECT_EQ(TBX_GetRigitPlayer(), -1);
    EXPECT_EQ(tb::world.groupCounter, 0);
    EXPECT_EQ(tb::world.hand.handDistance, 0.0f);
    EXPECT_EQ(tb::world.hand.handMode, 0);
    // Ids and groups start again at 0.
    EXPECT_EQ(tbtest::AddSample("cube10.mqo", {0, 30, 0}), 0);
    EXPECT_EQ(tb::world.head->body.groupId, 0);
}

}  // namespace
