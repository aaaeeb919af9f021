// One step of the world: the hand, every body's update followed at once by
// its contacts with every other body, the joints, the player. Corrections
// take effect immediately, so the order below shapes the result.
#include "dynamics/step.h"

#include <cstddef>

#include "collision/collide_pair.h"
#include "dynamics/integration.h"
#include "interact/hand.h"
#include "interact/player.h"
#include "joints/joint_solver.h"
#include "world/world.h"

namespace tb {

namespace {

// The hand lets go of a body as soon as it touches the player body,
// whichever of the two found the contact.
void ReleaseHeldOnPlayerContact(const RigitBody& a, const RigitBody& b) {
    if (&a == world.playerBody && &b == world.hand.heldBody) world.hand.heldBody = nullptr;
    if (&b == world.playerBody && &a == world.hand.heldBody) world.hand.heldBody = nullptr;
}

}  // namespace

bool PairPassesStepFilter(const RigitBody& a, const RigitBody& b) {
    if (IsImmovable(a) && IsImmovable(b)) return false;
    if (IsImmovable(a) && IsAsleep(b)) return false;
    if (IsAsleep(a) && IsAsleep(b)) return false;
    return true;
}

void SimulationStep() {
    HandPhase();
    for (RigitNode* nodeA = world.head; nodeA; nodeA = nodeA->next) {
        RigitBody& a = nodeA->body;
        UpdateBody(a);
        for (RigitNode* nodeB = world.head; nodeB; nodeB = nodeB->next) {
            if (nodeB == nodeA) continue;
            RigitBody& b = nodeB->body;
            if (!PairPassesStepFilter(a, b)) continue;
            if (CollidePair(a, b) != 0) ReleaseHeldOnPlayerContact(a, b);
        }
    }
    // By index: the record is read in place, once per step each.
    for (std::size_t i = 0; i < world.joints.size(); ++i) SolveJoint(world.joints[i]);
    PlayerPhase();
}

}  // namespace tb
