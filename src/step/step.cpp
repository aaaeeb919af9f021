// One step of the world: the hand, every body's update followed at once by
// its contacts with every other body, the joints, the player. Corrections
// take effect immediately, so the order below shapes the result.
#include "step/step.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interact/hand.h"
#include "interact/player.h"
#include "joints/joint_solver.h"
#include "math/reference_loops.h"
#include "step/pair_turns.h"
#include "step/threaded_pairs.h"
#include "world/world.h"

namespace tb {

bool PairPassesStepFilter(const RigitBody& a, const RigitBody& b) {
    if (IsImmovable(a) && IsImmovable(b)) return false;
    if (IsImmovable(a) && IsAsleep(b)) return false;
    if (IsAsleep(a) && IsAsleep(b)) return false;
    return true;
}

namespace {

// Every body's update followed by its pairs with every other body.
void BodiesAllPairs() {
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
}

}  // namespace

// The same loop over the partners the grid offers, still in list order.
void BodiesNearPairs() {
    SyncPairGrid(world.pairGrid, world);  // a cache, checked against the list every step
    TurnsOverGrid(world.pairGrid, world.pairPartners, [](int32_t) {});
}

void SimulationStep() {
    HandPhase();
    ThreadedTurns threaded = ThreadedTurns::NotRun;
    if (ReferenceLoops()) {
        BodiesAllPairs();
    } else {
        threaded = BodiesInGroupsOnThreads();
        if (threaded == ThreadedTurns::NotRun) BodiesNearPairs();
    }
    if (threaded != ThreadedTurns::TurnsAndJoints) {
        // By index: the record is read in place, once per step each.
        for (std::size_t i = 0; i < world.joints.size(); ++i) SolveJoint(world.joints[i]);
    }
    PlayerPhase();
}

}  // namespace tb
