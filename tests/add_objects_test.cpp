// Adding a model file: one body per accepted object, consecutive ids, one
// group turned as a whole, the group counter, diagnostics, and the joint
// file read against the call's first body.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "joints/joint_file.h"
#include "model/add_objects.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::Vec3f;

// A cube of side 2 centred at c (file coordinates), outward winding.
std::string Cube(const std::string& name, float cx, float cy, float cz) {
    std::string s = "Object \"" + name + "\" {\n\tvertex 8 {\n";
    for (int i = 0; i < 8; ++i) {
        float x = cx + ((i & 1) ? 1.0f : -1.0f);
        float y = cy + ((i & 2) ? 1.0f : -1.0f);
        float z = cz + ((i & 4) ? 1.0f : -1.0f);
        s += "\t\t" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    }
    s += "\t}\n\tface 12 {\n";
    const char* faces[12] = {"0 2 6", "0 6 4", "1 7 3", "1 5 7", "0 5 1", "0 4 5",
                             "2 3 7", "2 7 6", "0 1 3", "0 3 2", "4 7 5", "4 6 7"};
    for (const char* f : faces) s += std::string("\t\t3 V(") + f + ") M(0) UV(0 0 1 0 1 1)\n";
    s += "\t}\n}\n";
    return s;
}

std::vector<tb::RigitBody*> Bodies() {
    std::vector<tb::RigitBody*> out;
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) out.push_back(&n->body);
    return out;
}

float Distance(Vec3f a, Vec3f b) {
    Vec3f d = a - b;
    return std::sqrt(tb::LengthSquared(d));
}

class AddObjects : public tbtest::WorldTest {};

TEST_F(AddObjects, TwoObjectsMakeOneGroupTurnedAsAWhole) {
    const std::string path =
        tbtest::WriteTempFile("add/pair.mqo", Cube("a", -10, 0, 0) + Cube("b", 10, 0, 0));
    TB_AddRigitObject(path.c_str(), 0.0, 20.0, 0.0, 0.0, 90.0, 0.0);
    EXPECT_TRUE(tb::LastAddDiagnostics().empty());
    std::vector<tb::RigitBody*> b = Bodies();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->id, 0);
    EXPECT_EQ(b[1]->id, 1);
    EXPECT_EQ(b[0]->groupId, b[1]->groupId);
    EXPECT_EQ(tb::world.groupCounter, 1);
    // Built at (±10, 20, 0); a quarter turn about y at their centre
    // (0, 20, 0) carries them to z = ∓10 (x goes to -z).
    const Vec3f mid = (b[0]->position + b[1]->position) * 0.5f;
    EXPECT_NEAR(mid.x, 0.0f, 1e-3f);
    EXPECT_NEAR(mid.y, 20.0f, 1e-3f);
    EXPECT_NEAR(mid.z, 0.0f, 1e-3f);
    EXPECT_NEAR(Distance(b[0]->position, b[1]->position), 20.0f, 1e-2f);
    EXPECT_NEAR(b[0]->position.x, 0.0f, 1e-2f);
    EXPECT_NEAR(std::fabs(b[0]->position.z), 10.0f, 1e-2f);
    EXPECT_NEAR(b[0]->position.z, -b[1]->position.z, 1e-2f);
    for (tb::RigitBody* body : b) {
        // Each body turned too: its x axis now lies along the world z axis.
        EXPECT_NEAR(std::fabs(body->axisX.z), 1.0f, 1e-3f);
        EXPECT_NEAR(body->axisY.y, 1.0f, 1e-3f);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(body->previous[k], body->particles[k]);
    }
}

TEST_F(AddObjects, ZeroAnglesLeaveTheBodiesWhereConstructionPutThem) {
    const std::string path = tbtest::WriteTempFile("add/one.mqo", Cube("a", 3, 4, 5));
    const tb::ModelFile file = tb::LoadModelFile(path.c_str());
    tb::ModelObject object;
    tb::RigitBody built;
    ASSERT_TRUE(tb::MakeBodyFromObject(file, 0, {1, 2, 3}, object, built, nullptr));
    tb::AddObjects(path.c_str(), {1, 2, 3}, {0, 0, 0});
    ASSERT_EQ(Bodies().size(), 1u);
    const tb::RigitBody& added = *Bodies()[0];
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(added.particles[k].x, built.particles[k].x, 1e-4f);
        EXPECT_NEAR(added.particles[k].y, built.particles[k].y, 1e-4f);
        EXPECT_NEAR(added.particles[k].z, built.particles[k].z, 1e-4f);
    }
    // z negated on load: the cube stands at (1, 2, 3) + (3, 4, -5).
    EXPECT_NEAR(added.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(added.position.y, 6.0f, 1e-4f);
    EXPECT_NEAR(added.position.z, -2.0f, 1e-4f);
    // The turn leaves the vertex records as construction made them.
    for (size_t i = 0; i < added.vertices.size(); ++i) {
        EXPECT_EQ(added.vertices[i].world, built.vertices[i].world) << i;
    }
}

TEST_F(AddObjects, GroupCounterAdvancesOncePerCallEvenWithoutBodies) {
    const std::string cube = tbtest::WriteTempFile("add/cube.mqo", Cube("a", 0, 0, 0));
    const std::string missing = tbtest::TempDir() + "/add/missing.mqo";
    TB_AddRigitObject(cube.c_str(), 0, 0, 0, 0, 0, 0);
    TB_AddRigitObject(missing.c_str(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(tb::world.groupCounter, 2);
    EXPECT_EQ(TB_GetRigitNum(), 1);
    // The missing file's one diagnostic says why.
    ASSERT_EQ(tb::LastAddDiagnostics().size(), 1u);
    EXPECT_EQ(tb::LastAddDiagnostics()[0].severity, tb::Severity::Error);
    EXPECT_NE(tb::LastAddDiagnostics()[0].reason.find("cannot read the model file"),
              std::string::npos);
    TB_AddRigitObject(cube.c_str(), 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(tb::LastAddDiagnostics().empty());
    std::vector<tb::RigitBody*> b = Bodies();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->groupId, 0);
    EXPECT_EQ(b[1]->groupId, 2);
    EXPECT_EQ(b[1]->id, 1);
}

TEST_F(AddObjects, RejectedObjectsAreReportedAndTheOthersStillAdded) {
    std::string bad = Cube("bad", 0, 0, 0);
    bad.replace(bad.find("V(0 2 6)"), 8, "V(0 2 8)");
    const std::string text = Cube("first", -10, 0, 0) + bad + Cube("last", 10, 0, 0);
    const std::string path = tbtest::WriteTempFile("add/mixed.mqo", text);
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 0, 0, 0);
    const auto& diags = tb::LastAddDiagnostics();
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].objectIndex, 1);
    EXPECT_EQ(diags[0].line, 39);  // the first face line of the second object
    std::vector<tb::RigitBody*> b = Bodies();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->id, 0);
    EXPECT_EQ(b[1]->id, 1);
    EXPECT_NEAR(b[0]->position.x, -10.0f, 1e-3f);
    EXPECT_NEAR(b[1]->position.x, 10.0f, 1e-3f);
    // The next call starts with fresh diagnostics.
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(tb::LastAddDiagnostics().size(), 1u);
    const std::string good = tbtest::WriteTempFile("add/good.mqo", Cube("a", 0, 0, 0));
    TB_AddRigitObject(good.c_str(), 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(tb::LastAddDiagnostics().empty());
}

TEST_F(AddObjects, CentreOfTheTurnIsOverTheBodiesMade) {
    // One good object and one that is rejected: the good one spins in
    // place about its own position.
    std::string bad = Cube("bad", 50, 0, 0);
    bad.replace(bad.find("vertex 8"), 8, "vertex 80");
    const std::string path =
        tbtest::WriteTempFile("add/spin.mqo", Cube("good", -10, 5, 0) + bad);
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 30.0, 40.0, 50.0);
    ASSERT_EQ(tb::LastAddDiagnostics().size(), 1u);
    ASSERT_EQ(Bodies().size(), 1u);
    const tb::RigitBody& b = *Bodies()[0];
    EXPECT_NEAR(b.position.x, -10.0f, 1e-3f);
    EXPECT_NEAR(b.position.y, 5.0f, 1e-3f);
    EXPECT_NEAR(b.position.z, 0.0f, 1e-3f);
    EXPECT_LT(b.axisY.y, 0.99f);  // it did turn
}

TEST_F(AddObjects, JointFileNamesTheBodiesOfThisCallFromItsFirstId) {
    const std::string older = tbtest::WriteTempFile("add/older.mqo", Cube("o", 0, 0, 0));
    TB_AddRigitObject(older.c_str(), 0, 0, 0, 0, 0, 0);  // id 0
    const std::string path =
        tbtest::WriteTempFile("add/jointed.mqo", Cube("a", -5, 0, 0) + Cube("b", 5, 0, 0));
    tb::JoyRecord entry = {};
    entry.kind = 0;
    entry.bodyIndexA = 0;
    entry.bodyIndexB = 1;
    entry.stiffness = 0.5f;
    entry.restLength = 10.0f;
    for (int k = 0; k < 4; ++k) entry.weightsA.w[k] = entry.weightsB.w[k] = 0.25f;
    std::string joy(4 + sizeof entry, '\0');
    const int32_t count = 1;
    std::memcpy(&joy[0], &count, 4);
    std::memcpy(&joy[4], &entry, sizeof entry);
    tbtest::WriteTempFile("add/jointed.joy", joy);
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 0, 0, 0);  // ids 1 and 2
    ASSERT_EQ(tb::world.joints.size(), 1u);
    EXPECT_EQ(tb::world.joints[0].bodyA, tb::FindBody(1));
    EXPECT_EQ(tb::world.joints[0].bodyB, tb::FindBody(2));

    // The same joint file beside a model whose first object is rejected:
    // index 1 would now reach the wrong body, so no joint is loaded and
    // the call says why.
    std::string bad = Cube("bad", -5, 0, 0);
    bad.replace(bad.find("V(0 2 6)"), 8, "V(0 2 8)");
    const std::string broken =
        tbtest::WriteTempFile("add/broken.mqo", bad + Cube("b", 5, 0, 0) + Cube("c", 15, 0, 0));
    tbtest::WriteTempFile("add/broken.joy", joy);
    TB_AddRigitObject(broken.c_str(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(tb::world.bodyCount, 5);
    EXPECT_EQ(tb::world.joints.size(), 1u);
    ASSERT_EQ(tb::LastAddDiagnostics().size(), 2u);
    EXPECT_EQ(tb::LastAddDiagnostics()[1].objectIndex, -1);
    EXPECT_NE(tb::LastAddDiagnostics()[1].reason.find("joint file"), std::string::npos);
}

}  // namespace
