// The pair grid's storage: a cache of the bodies' centres in a uniform
// hash grid, owned by the world so that clearing frees it and the state
// code can see it. The grid's rules and queries live with the collision
// (collision/pair_grid.h); nothing here decides a result.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

// What a query reads of each body it walks past, packed two to a cache
// line apart from the rest of the entry.
struct GridSpot {
    Vec3f position = {};  // as the grid last placed it
    float radius = 0;
    int32_t cell[3] = {};  // of a body in the grid (cells stay within +-2^31)
    int32_t next = -1;     // the bucket's chain
};

struct GridEntry {
    RigitNode* node = nullptr;
    bool inGrid = false;     // false: an outlier, a candidate of every query
    bool awake = false;
    bool inAwakeCell = false;                // in its bucket's chain of awake bodies
    uint32_t bucket = 0;
    uint32_t block = 0;                      // the bucket's scrambled block number
    int32_t prev = -1;                       // the bucket's chain
    int32_t awakePrev = -1, awakeNext = -1;  // the list of awake bodies
    int32_t awakeCellPrev = -1, awakeCellNext = -1;
};

struct PairGrid {
    std::vector<GridEntry> entries;  // one per body, in list order
    std::vector<GridSpot> spots;     // the same bodies, what the queries read
    std::vector<int32_t> heads;      // first entry of each bucket, or -1
    std::vector<int32_t> awakeHeads; // first awake entry of each bucket, or -1
    std::vector<int32_t> awakeInBlock;  // awake entries in the grid per block number
    uint32_t bucketShift = 0;
    uint32_t axisBits[3] = {};       // of a cell's number along each axis, in its bucket
    uint32_t axisShift[3] = {};      // and where they go
    std::vector<int32_t> outliers;   // entries kept out of the grid
    int32_t awakeHead = -1;
    int32_t awakeCount = 0;
    double cellSize = 1;
    double cellsPerUnit = 1;  // 1 / cellSize
    double gridRadius = 0;  // the largest radius of a body in the grid
    double slack = 0;       // how far a body may move before its query is redone
};

}  // namespace tb
