// One step of the world: the hand, every body's update followed at once by
// its contacts with every other body, the joints, the player. Corrections
// take effect immediately, so the order below shapes the result.
#include "step/step.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "collision/collide_pair.h"
#include "collision/pair_grid.h"
#include "dynamics/integration.h"
#include "math/reference_loops.h"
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

// The same loop over the partners the grid offers, still in list order.
// The grid is told of every move at once (A's update, both bodies of every
// collided pair), and A's query is redone when A has moved further than
// the query allowed for or when A woke and now needs every partner, not
// only the awake ones.
void BodiesNearPairs() {
    PairGrid& grid = world.pairGrid;  // a cache, checked against the list every step
    std::vector<int32_t>& partners = world.pairPartners;
    SyncPairGrid(grid, world);
    const int32_t count = static_cast<int32_t>(grid.entries.size());
    for (int32_t ia = 0; ia < count; ++ia) {
        RigitBody& a = grid.entries[ia].node->body;
        UpdateBody(a);
        UpdateGridEntry(grid, ia);
        PartnerSet set = PartnersOf(a);
        PartnerQuery query = QueryPartners(grid, ia, set, -1, partners);
        for (std::size_t k = 0; k < partners.size(); ++k) {
            const int32_t ib = partners[k];
            RigitBody& b = grid.entries[ib].node->body;
            if (!PairPassesStepFilter(a, b)) continue;
            if (CollidePair(a, b) != 0) ReleaseHeldOnPlayerContact(a, b);
            UpdateGridEntry(grid, ib);
            UpdateGridEntry(grid, ia);
            const PartnerSet now = PartnersOf(a);
            if (now != set || !QueryStillCovers(grid, ia, query)) {
                set = now;
                query = QueryPartners(grid, ia, set, ib, partners);
                k = static_cast<std::size_t>(-1);  // from the first of the new partners
            }
        }
    }
}

}  // namespace

void SimulationStep() {
    HandPhase();
    if (ReferenceLoops()) {
        BodiesAllPairs();
    } else {
        BodiesNearPairs();
    }
    // By index: the record is read in place, once per step each.
    for (std::size_t i = 0; i < world.joints.size(); ++i) SolveJoint(world.joints[i]);
    PlayerPhase();
}

}  // namespace tb
