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

#include "geom/vec3.h"
#include "world/world.h"

namespace tb {

// The partners a body's turn needs: every other body, or only the awake
// ones (an asleep or an immovable body is collided with awake bodies only).
enum class PartnerSet { All, Awake };

PartnerSet PartnersOf(const RigitBody& body);

struct GridEntry {
    RigitNode* node = nullptr;
    Vec3f position = {};     // as the grid last placed it
    float radius = 0;
    bool inGrid = false;     // false: an outlier, a candidate of every query
    bool awake = false;
    int64_t cell[3] = {};
    uint32_t bucket = 0;
    int32_t prev = -1, next = -1;            // the bucket's chain
    int32_t awakePrev = -1, awakeNext = -1;  // the list of awake bodies
    bool inAwakeCell = false;                // in its bucket's chain of awake bodies
    int32_t awakeCellPrev = -1, awakeCellNext = -1;
};

struct PairGrid {
    std::vector<GridEntry> entries;  // one per body, in list order
    std::vector<int32_t> heads;      // first entry of each bucket, or -1
    std::vector<int32_t> awakeHeads; // first awake entry of each bucket, or -1
    uint32_t bucketShift = 0;
    std::vector<int32_t> outliers;   // entries kept out of the grid
    int32_t awakeHead = -1;
    int32_t awakeCount = 0;
    double cellSize = 1;
    double gridRadius = 0;  // the largest radius of a body in the grid
    double slack = 0;       // how far a body may move before its query is redone
};

// What a query covered: the set, the centre and whether it took every body.
struct PartnerQuery {
    PartnerSet set = PartnerSet::All;
    bool everyBody = false;
    double centre[3] = {};
};

// Brings the grid in line with the world's body list.
void SyncPairGrid(PairGrid& grid, const BodyWorld& bodies);
// Re-reads one body after it may have moved, woken or fallen asleep.
void UpdateGridEntry(PairGrid& grid, int32_t index);
// Entries after `after` (an index, -1 for all) that may overlap entry
// `index` now or after it has moved by up to the grid's slack, in
// ascending order; entry `index` itself is left out.
PartnerQuery QueryPartners(const PairGrid& grid, int32_t index, PartnerSet set, int32_t after,
                           std::vector<int32_t>& out);
// True while the query still covers entry `index` where it is now.
bool QueryStillCovers(const PairGrid& grid, int32_t index, const PartnerQuery& query);

}  // namespace tb
