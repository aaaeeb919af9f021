// Candidate partners for the step's pair loop: a uniform hash grid over the
// bodies' centres, so that a body's turn visits the bodies near it instead
// of every body in the list.
//
// The grid only ever leaves out a pair whose bounding spheres cannot
// overlap when the pair's turn comes: such a pair gets no contact and no
// wake-up from CollidePair, so leaving it out changes nothing. The step
// keeps the grid up to date after every move it makes (a body's update and
// every collided pair) and the grid checks itself against the body list at
// the start of every step, so it sees positions as they are at that moment.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"
#include "world/pair_grid_cache.h"
#include "world/world.h"

namespace tb {

// The partners a body's turn needs: every other body, or only the awake
// ones (an asleep or an immovable body is collided with awake bodies only).
enum class PartnerSet { All, Awake };

PartnerSet PartnersOf(const RigitBody& body);

// What a query covered: the set, the centre and whether it took every body.
struct PartnerQuery {
    PartnerSet set = PartnerSet::All;
    bool everyBody = false;
    double centre[3] = {};
};

// Brings the grid in line with the world's body list.
void SyncPairGrid(PairGrid& grid, const BodyWorld& bodies);
// The same for a set of bodies given in list order (a group of the
// threaded step).
void SyncPairGrid(PairGrid& grid, RigitNode* const* nodes, int32_t count);
// Re-reads one body after it may have moved, woken or fallen asleep.
void UpdateGridEntry(PairGrid& grid, int32_t index);
// Entries after `after` (an index, -1 for all) that may overlap entry
// `index` now or after it has moved by up to the grid's slack, in
// ascending order; entry `index` itself is left out.
PartnerQuery QueryPartners(const PairGrid& grid, int32_t index, PartnerSet set, int32_t after,
                           std::vector<int32_t>& out);
// True while the query still covers entry `index` where it is now.
bool QueryStillCovers(const PairGrid& grid, int32_t index, const PartnerQuery& query);

// CollidePair's bounding sphere test, the same float operations on the
// grid's copies of the two bodies' centres and radii. While the step keeps
// the grid up to date (after every move, as above) the copies hold the
// bodies' own bits, so this gives CollidePair's answer without reading
// the two body records.
inline bool SpheresOverlapNow(const PairGrid& grid, int32_t i, int32_t j) {
    const GridSpot& a = grid.spots[i];
    const GridSpot& b = grid.spots[j];
    const float reach = a.radius + b.radius;
    return LengthSquared(a.position - b.position) < reach * reach;
}

}  // namespace tb
