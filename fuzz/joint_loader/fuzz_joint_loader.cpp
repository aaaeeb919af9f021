// Arbitrary bytes as a joint file: parsed exactly as the loader parses the
// block it reads, the entries turned into records on three bodies (one of
// them immovable), and every record solved for a number of steps. No entry
// may carry a non-finite value, no record may name a missing body, no body
// may end up with a non-finite particle, and the immovable body must not
// move.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "joints/joint_file.h"
#include "joints/joint_solver.h"
#include "model/add_objects.h"
#include "model/model_file.h"
#include "world/world.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

const char kCube[] =
    "Object \"c\" {\n"
    "\tvertex 8 {\n"
    "\t\t-5 -5 -5\n\t\t5 -5 -5\n\t\t-5 5 -5\n\t\t5 5 -5\n"
    "\t\t-5 -5 5\n\t\t5 -5 5\n\t\t-5 5 5\n\t\t5 5 5\n"
    "\t}\n"
    "\tface 12 {\n"
    "\t\t3 V(0 2 6)\n\t\t3 V(0 6 4)\n\t\t3 V(1 7 3)\n\t\t3 V(1 5 7)\n"
    "\t\t3 V(0 5 1)\n\t\t3 V(0 4 5)\n\t\t3 V(2 3 7)\n\t\t3 V(2 7 6)\n"
    "\t\t3 V(0 1 3)\n\t\t3 V(0 3 2)\n\t\t3 V(4 7 5)\n\t\t3 V(4 6 7)\n"
    "\t}\n"
    "}\n";

void AddCube(const tb::ModelFile& file, tb::Vec3f p, float mass) {
    auto node = std::make_unique<tb::RigitNode>();
    tb::ModelObject object;
    Require(tb::MakeBodyFromObject(file, 0, p, object, node->body, nullptr));
    node->body.mass = mass;
    tb::AppendBody(node.release());
}

bool Finite(const tb::RigitBody& b) {
    for (const tb::Vec3f& p : b.particles) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tb::ModelFile cube = tb::ModelFileFromText(kCube);

    const std::vector<tb::JoyRecord> entries = tb::ParseJointBlock(data, size);
    Require(entries.size() <= static_cast<size_t>(tb::kMaxJointsPerFile));
    for (const tb::JoyRecord& e : entries) Require(tb::JoyRecordProblem(e) == nullptr);
    if (size > static_cast<size_t>(tb::kJointFileBlock)) {
        // The loader's block of 2520 bytes holds every byte it uses: the
        // bytes beyond it change nothing.
        const std::vector<tb::JoyRecord> block = tb::ParseJointBlock(data, tb::kJointFileBlock);
        Require(block.size() == entries.size());
        for (size_t i = 0; i < block.size(); ++i) {
            Require(std::memcmp(&block[i], &entries[i], sizeof(tb::JoyRecord)) == 0);
        }
    }

    tb::ResetWorld();
    AddCube(cube, {0, 60, 0}, 1.0f);
    AddCube(cube, {20, 60, 0}, 3.0f);
    AddCube(cube, {-20, 60, 0}, 1000.0f);
    // Indices count from body 1, so -1 reaches body 0.
    tb::AppendJointRecords(entries, 1);
    Require(tb::world.joints.size() <= entries.size());
    for (const tb::JointRecord& r : tb::world.joints) Require(r.bodyA && r.bodyB);

    const tb::RigitBody& immovable = *tb::FindBody(2);
    tb::Vec3f before[4];
    std::memcpy(before, immovable.particles, sizeof before);
    for (int step = 0; step < 40; ++step) {
        for (tb::RigitNode* n = tb::world.head; n; n = n->next) n->body.contactPush = {0, 3, 0};
        for (const tb::JointRecord& r : tb::world.joints) tb::SolveJoint(r);
    }
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) Require(Finite(n->body));
    Require(std::memcmp(before, immovable.particles, sizeof before) == 0);
    tb::ResetWorld();
    return 0;
}
