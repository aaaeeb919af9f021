// Joints added at run time: the same joint as one loaded from a joint file
// moves the bodies identically; unknown ids, NULL and bad values; removal
// and count.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "geom/geometry.h"
#include "joints/joint_anchor.h"
#include "joints/joint_file.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

using tbtest::WorldTest;

// Binary mode keeps the line endings as they are, so the copies made from this text match the
// sample. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A joint file: the count, then the 84-byte entries (this host is
// little-endian, as the format is).
std::string JointFileBytes(const std::vector<tb::JoyRecord>& entries) {
    // Two entries make 4 + 168 = 172 bytes, with the second starting at offset 88. The raw copy
    // relies on JoyRecord having the file's field layout in memory.
    std::string bytes(4 + 84 * entries.size(), '\0');
    const int32_t count = static_cast<int32_t>(entries.size());
    std::memcpy(&bytes[0], &count, 4);
    for (size_t i = 0; i < entries.size(); ++i) std::memcpy(&bytes[4 + 84 * i], &entries[i], 84);
    return bytes;
}

// One joint of a case: body indices within the model, world anchors.
struct JointSpec {
    // Either TBX_JOINT_ROD or TBX_JOINT_ROPE. The body indices a and b count from the model's
    // first body and become world ids only once that body's id is added.
    int kind;
    int a;
    tb::Vec3f anchorA;
    int b;
    tb::Vec3f anchorB;
    float restLength;  // below 0: the present distance
    float stiffness;
    bool motor;
};

struct JointCase {
    // Used both in temporary file names and as the test's name suffix, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    const char* model;
    std::vector<JointSpec> joints;
};

// Between them the cases cover both kinds, joints with both ends on one body, given and measured
// rest lengths, a motor, and a stiffness of 1.5, which is above 1 but still accepted.
std::vector<JointCase> Cases() {
    // The chain sample's links are planks 20 tall about their centres, laid
    // out 20 apart from y = 100 down (placed at y 50 here).
    return {
        {"rods_and_pin",
         "chain.mqo",
         {{TBX_JOINT_ROD, 0, {0, 160, 0}, 0, {0, 165, 0}, 0, 1, false},
          {TBX_JOINT_ROD, 0, {0, 140, 0}, 1, {0, 140, 0}, -1, 1, false},
          {TBX_JOINT_ROD, 1, {0, 120, 0}, 2, {0, 120, 0}, -1, 0.5f, false},
          {TBX_JOINT_ROPE, 2, {1, 100, 0}, 3, {1, 98, 0}, 6, 1, false}}},
        {"motor_wheel",
         "wheel.mqo",
         {{TBX_JOINT_ROD, 0, {0, 50, 0}, 0, {0, 90, 0}, 0, 1, true},
          {TBX_JOINT_ROD, 0, {4, 50, 0}, 0, {4, 90, 0}, 0, 1, false}}},
        {"stiff_overshoot_rope",
         "chain.mqo",
         {{TBX_JOINT_ROPE, 0, {3, 150, 2}, 3, {-2, 95, 1}, 4, 1.5f, false}}},
    };
}

// Every particle of every body after each step, as raw bits.
std::vector<std::vector<tb::Vec3f>> Trajectory(int steps) {
    // The outer index is the step and the inner list holds the particles in body list order, so
    // two runs compare only if their bodies were added in the same order.
    std::vector<std::vector<tb::Vec3f>> out;
    for (int s = 0; s < steps; ++s) {
        TB_Oparation();
        std::vector<tb::Vec3f> now;
        for (const tb::RigitNode* n = tb::world.head; n; n = n->next) {
            for (const tb::Vec3f& p : n->body.particles) now.push_back(p);
        }
        out.push_back(now);
    }
    return out;
}

class JointEquivalenceTest : public WorldTest, public ::testing::WithParamInterface<JointCase> {};

// The first run adds the joints through the API and records the matching file entries. The second
// loads those entries from a joint file. Both start from the same bodies, and their paths must
// agree to the last bit.
TEST_P(JointEquivalenceTest, AddedJointsMoveTheBodiesAsTheSameJointsFromAFile) {
    const JointCase& c = GetParam();
    const std::string text = ReadAll(tbtest::SourcePath(std::string("samples/models/") + c.model));
    // The model is written under two names because a joint file is found by the model's base name.
    // The bare copy gets none, so it loads without joints.
    const std::string bare = tbtest::WriteTempFile(std::string("ext_joint_bare_") + c.name + ".mqo", text);
    const std::string withJoints =
        tbtest::WriteTempFile(std::string("ext_joint_file_") + c.name + ".mqo", text);
    const double at[3] = {7, 50, -3};
    const double turn[3] = {0, 20, 0};

    // Run-time joints, after a body of an earlier add.
    tbtest::AddSample("cube10.mqo", {150, 5.1f, 0});
    // The cube added before takes the first id, so the model's ids differ from its body indices.
    // Confusing the two would join the wrong bodies.
    int first = -1, count = 0;
    ASSERT_EQ(TBX_AddRigitObjectEx(bare.c_str(), at[0], at[1], at[2], turn[0], turn[1], turn[2],
                                   &first, &count),
              TBX_OK);
    // With no joints present, the indices returned by the adds below must run from 0.
    ASSERT_TRUE(tb::world.joints.empty());
    std::vector<tb::JoyRecord> entries;
    for (size_t j = 0; j < c.joints.size(); ++j) {
        const JointSpec& s = c.joints[j];
        const tb::RigitBody& a = *tb::FindBody(first + s.a);
        const tb::RigitBody& b = *tb::FindBody(first + s.b);
        // The entry a joint file would hold, from the same computation.
        tb::JoyRecord e = tb::JointEntryOnBodies(s.kind, a, tb::WorldToBody(a, s.anchorA), b,
                                                 tb::WorldToBody(b, s.anchorB), s.restLength,
                                                 s.stiffness, s.motor);
        // The file entry holds indices within the model, whereas TBX_AddJoint below is given world
        // ids, hence first + s.a there.
        e.bodyIndexA = s.a;
        e.bodyIndexB = s.b;
        entries.push_back(e);
        // Widening a float to double is exact, so the API receives the very anchors used for the
        // file entry.
        const double pa[3] = {s.anchorA.x, s.anchorA.y, s.anchorA.z};
        const double pb[3] = {s.anchorB.x, s.anchorB.y, s.anchorB.z};
        EXPECT_EQ(TBX_AddJoint(s.kind, first + s.a, pa, first + s.b, pb, s.restLength, s.stiffness,
                               s.motor ? 1 : 0),
                  static_cast<int>(j));
    }
    ASSERT_EQ(TBX_GetJointNum(), static_cast<int>(c.joints.size()));
    const auto added = Trajectory(300);

    // The same joints from the model's joint file.
    tb::ResetWorld();
    tbtest::AddSample("cube10.mqo", {150, 5.1f, 0});
    // The joint file must be on disk before the model is added, as the add is what reads it.
    tbtest::WriteTempFile(std::string("ext_joint_file_") + c.name + ".joy", JointFileBytes(entries));
    TB_AddRigitObject(withJoints.c_str(), at[0], at[1], at[2], turn[0], turn[1], turn[2]);
    ASSERT_EQ(TBX_GetJointNum(), static_cast<int>(c.joints.size()));
    const auto loaded = Trajectory(300);

    for (size_t s = 0; s < added.size(); ++s) {
        ASSERT_EQ(added[s].size(), loaded[s].size());
        // The comparison stops at the first step that differs, which is the useful one: later
        // differences merely follow from it.
        ASSERT_EQ(std::memcmp(added[s].data(), loaded[s].data(), added[s].size() * sizeof(tb::Vec3f)), 0)
            << "step " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Joints, JointEquivalenceTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<JointCase>& info) {
                             return std::string(info.param.name);
                         });

// Each refused call spoils one argument of an otherwise valid one, so its error code can be traced
// to that argument.
TEST_F(WorldTest, AddJointRefusesUnknownIdsNullAndBadValues) {
    const int a = tbtest::AddSample("cube10.mqo", {0, 30, 0});
    const int b = tbtest::AddSample("cube10.mqo", {20, 30, 0});
    const double pa[3] = {0, 30, 0}, pb[3] = {20, 30, 0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[3] = {0, nan, 0};
    // A finite coordinate of 2e6 is already too far for an anchor.
    const double farAway[3] = {0, 2e6, 0};
    EXPECT_EQ(TBX_AddJoint(0, a, pa, 9, pb, -1, 1, 0), TBX_ERROR_UNKNOWN_ID);
    EXPECT_EQ(TBX_AddJoint(0, 9, pa, b, pb, -1, 1, 0), TBX_ERROR_UNKNOWN_ID);
    EXPECT_EQ(TBX_AddJoint(0, a, nullptr, b, pb, -1, 1, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddJoint(0, a, pa, b, nullptr, -1, 1, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddJoint(0, a, bad, b, pb, -1, 1, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddJoint(0, a, pa, b, pb, nan, 1, 0), TBX_ERROR_ARGUMENT);
    // A stiffness of 2 lies above the accepted range and -0.1 below it.
    EXPECT_EQ(TBX_AddJoint(0, a, pa, b, pb, -1, 2, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddJoint(0, a, pa, b, pb, -1, -0.1, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddJoint(0, a, pa, b, farAway, -1, 1, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_GetJointNum(), 0);
    // Index 0 shows that the refused calls used up no place in the joint list.
    EXPECT_EQ(TBX_AddJoint(0, a, pa, b, pb, -1, 1, 0), 0);
    EXPECT_EQ(TBX_AddJoint(1, b, pb, a, pa, 30, 0.5, 0), 1);
    EXPECT_EQ(TBX_GetJointNum(), 2);
    // A negative rest length is the present distance, as the solver measures.
    EXPECT_EQ(tb::world.joints[0].restLength,
              tb::FastDistance(tb::BodyToWorld(*tb::FindBody(a), tb::world.joints[0].anchorA),
                               tb::BodyToWorld(*tb::FindBody(b), tb::world.joints[0].anchorB)));
    EXPECT_EQ(tb::world.joints[1].restLength, 30.0f);
}

// Removal must close the gaps and keep the order of the remaining joints, counting a joint with
// both ends on one body once.
TEST_F(WorldTest, RemoveJointsOfTakesOutOnlyThatBodysJointsInOrder) {
    const std::string chain = tbtest::SourcePath("samples/models/chain.mqo");
    TB_AddRigitObject(chain.c_str(), 0, 0, 0, 0, 0, 0);
    const int fromFile = TBX_GetJointNum();
    ASSERT_EQ(fromFile, 4);  // a pin and three rods
    const int cube = tbtest::AddSample("cube10.mqo", {60, 30, 0});
    const double p[3] = {60, 30, 0};
    const double q[3] = {60, 60, 0};
    // Both ends are on the cube. The new joint goes to the end of the list, so its index equals
    // the earlier count, 4.
    EXPECT_EQ(TBX_AddJoint(0, cube, p, cube, q, -1, 1, 0), fromFile);
    const std::vector<tb::JointRecord> before = tb::world.joints;
    // Link 1 is in the second and third rods.
    EXPECT_EQ(TBX_RemoveJointsOf(1), 2);
    // Five joints less two leaves three: those formerly at 0, 3 and 4 now stand at 0, 1 and 2.
    ASSERT_EQ(TBX_GetJointNum(), fromFile - 1);
    EXPECT_EQ(tb::world.joints[0].bodyA, before[0].bodyA);
    EXPECT_EQ(tb::world.joints[1].bodyA, before[3].bodyA);
    EXPECT_EQ(tb::world.joints[2].bodyA, before[4].bodyA);
    EXPECT_EQ(TBX_RemoveJointsOf(1), 0);
    EXPECT_EQ(TBX_RemoveJointsOf(99), 0);
    // The cube is both ends of this joint, yet the result is 1: joints are counted, not ends.
    EXPECT_EQ(TBX_RemoveJointsOf(cube), 1);
    EXPECT_EQ(TBX_GetJointNum(), fromFile - 2);
    TB_RigitEnd();
    EXPECT_EQ(TBX_GetJointNum(), 0);
}

}  // namespace
