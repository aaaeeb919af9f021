// The bodies' turns of the step: each body's update followed at once by
// its pairs with the bodies the pair grid offers, in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "collision/collide_pair.h"
#include "collision/pair_grid.h"
#include "dynamics/integration.h"
#include "dynamics/update_ahead.h"
#include "world/prefetch_body.h"
#include "world/world.h"

namespace tb {

// The step's own pair filter: true when the ordered pair is collided.
bool PairPassesStepFilter(const RigitBody& a, const RigitBody& b);

// The hand lets go of a body as soon as it touches the player body,
// whichever of the two found the contact. The held body is looked at only
// when one of the two is the player, so in the threaded step only the
// player's group reads or writes it.
inline void ReleaseHeldOnPlayerContact(const RigitBody& a, const RigitBody& b) {
    if (&a == world.playerBody && &b == world.hand.heldBody) world.hand.heldBody = nullptr;
    if (&b == world.playerBody && &a == world.hand.heldBody) world.hand.heldBody = nullptr;
}

// Grids of this many bodies or more fetch records ahead: measured, the
// pile of 1000 cubes ran about 4 % slower with the prefetches (its records
// stay in the caches from turn to turn) and columns of 10000 about 10 %
// faster.
constexpr int32_t kBodiesFetchedAhead = 4096;

// The turns of every body in the grid (already synced), in its order.
// The grid is told of every move at once (A's update, both bodies of every
// collided pair), and A's query is redone when A has moved further than
// the query allowed for or when A woke and now needs every partner, not
// only the awake ones. moved(index) is called after each of those moves.
template <class Moved>
void TurnsOverGrid(PairGrid& grid, std::vector<int32_t>& partners, Moved moved) {
    const int32_t count = static_cast<int32_t>(grid.entries.size());
    const bool fetchAhead = count >= kBodiesFetchedAhead;
    UpdateAhead ahead;
    for (int32_t ia = 0; ia < count; ++ia) {
        RigitBody& a = grid.entries[ia].node->body;
        // The next turn's body and this turn's partners within reach are
        // loaded ahead while this turn computes.
        if (fetchAhead && ia + 1 < count) PrefetchBody(grid.entries[ia + 1].node->body);
        // The next bodies' updates are made beside this one's and kept for
        // their turns; the turns between rarely change what they read.
        if (!TakeUpdateAhead(a, ahead)) {
            RigitBody* next[kMostUpdatedAhead];
            int32_t nextCount = 0;
            for (int32_t k = ia + 1; k < count && nextCount < kMostUpdatedAhead; ++k) {
                next[nextCount++] = &grid.entries[k].node->body;
            }
            UpdateWithNextAhead(a, next, nextCount, ahead);
        }
        moved(ia);
        UpdateGridEntry(grid, ia);
        PartnerSet set = PartnersOf(a);
        PartnerQuery query = QueryPartners(grid, ia, set, -1, partners);
        for (std::size_t k = 0; fetchAhead && k < partners.size(); ++k) {
            const int32_t ib = partners[k];
            if (SpheresOverlapNow(grid, ia, ib)) PrefetchBody(grid.entries[ib].node->body);
        }
        for (std::size_t k = 0; k < partners.size(); ++k) {
            const int32_t ib = partners[k];
            // Exact to skip: CollidePair would return 0 at this very test
            // before changing anything, so the grid, the query and moved()
            // would see no change either.
            if (!SpheresOverlapNow(grid, ia, ib)) continue;
            RigitBody& b = grid.entries[ib].node->body;
            if (!PairPassesStepFilter(a, b)) continue;
            if (CollidePair(a, b) != 0) ReleaseHeldOnPlayerContact(a, b);
            moved(ia);
            moved(ib);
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

}  // namespace tb
