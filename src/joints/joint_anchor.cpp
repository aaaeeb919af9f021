/*
 * Builds joint entries from the current poses of bodies, and adds joints to world.joints or
 * removes them. Building checks nothing; AppendJoint rejects unusable entries before passing them
 * to the loader's routine. Removal shifts later joints down, so an index AppendJoint returned
 * earlier can go stale.
 */
#include "joints/joint_anchor.h"

#include <algorithm>
#include <vector>

#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "world/world.h"

namespace tb {

TetraWeights AnchorWeights(const RigitBody& body, Vec3f local) {
    return WeightsOfPoint(body, BodyToWorld(body, local));
}

JoyRecord JointEntryOnBodies(int32_t kind, const RigitBody& a, Vec3f localA, const RigitBody& b,
                             Vec3f localB, float restLength, float stiffness, bool motor) {
    JoyRecord e{};
    e.kind = kind;
    e.anchorA = localA;
    e.anchorB = localB;
    e.stiffness = stiffness;
    // Only a negative length is measured; 0 is kept and asks for coinciding anchors.
    e.restLength = restLength < 0.0f
                       ? FastDistance(BodyToWorld(a, localA), BodyToWorld(b, localB))
                       : restLength;
    e.motor = motor ? 1 : 0;
    e.weightsA = AnchorWeights(a, localA);
    e.weightsB = AnchorWeights(b, localB);
    return e;
}

int32_t AppendJoint(JoyRecord entry, int32_t idA, int32_t idB, const char** problem) {
    if (const char* why = JoyRecordProblem(entry)) {
        if (problem) *problem = why;
        return -1;
    }
    if (!FindBody(idA) || !FindBody(idB)) {
        if (problem) *problem = "no body has this id";
        return -1;
    }
    // Ids as indices counted from 0: the loader's own lookup.
    entry.bodyIndexA = idA;
    entry.bodyIndexB = idB;
    // The loader's routine returns nothing, so growth of the list is the sign of success; with 5
    // joints before, the new one has index 5.
    const size_t before = world.joints.size();
    AppendJointRecords({entry}, 0);
    if (world.joints.size() == before) return -1;
    return static_cast<int32_t>(before);
}

// Joints hold plain body pointers that SolveJoint dereferences unchecked, so they must go before
// the body does.
int32_t RemoveJointsOf(const RigitBody& body) {
    std::vector<JointRecord>& joints = world.joints;
    const size_t before = joints.size();
    joints.erase(std::remove_if(joints.begin(), joints.end(),
                                [&body](const JointRecord& j) {
                                    return j.bodyA == &body || j.bodyB == &body;
                                }),
                 joints.end());
    return static_cast<int32_t>(before - joints.size());
}

}  // namespace tb
