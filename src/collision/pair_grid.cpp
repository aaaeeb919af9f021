// The pair grid. Why leaving a pair out is safe: CollidePair first tests
// |pA - pB|^2 < (rA + rB)^2 in floats, and when that test passes the exact
// distance along every axis is below (rA + rB)(1 + 1e-6) (a few roundings
// of 2^-24 each, all on non-negative terms). A query reaches a relative
// 1e-5 and an absolute 1e-9 further than that, plus the slack by which the
// querying body may move before the query is redone; the grid's own
// arithmetic is in doubles on positions of at most 1e6, whose rounding
// stays far below those margins. Bodies that break these assumptions (a
// position beyond 1e6 or not finite, a radius that is negative, not finite
// or far above the usual size) are outliers: candidates of every query,
// and their own turns visit every body. How the cells are numbered and
// filed into buckets, and in what order a query walks them, changes only
// the work: a query offers the bodies of the cells its reach covers that
// pass the reach test, in ascending order.
#include "collision/pair_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "math/floor_to_integer.h"
#include "math/reference_loops.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TUMBREL_GRID_SSE2 1
#include <emmintrin.h>
#endif

namespace tb {

#if TUMBREL_GRID_SSE2
// The lanes read a spot's centre and radius as four floats and its cell as
// four integers.
static_assert(offsetof(GridSpot, position) == 0 && offsetof(GridSpot, radius) == 12 &&
                  offsetof(GridSpot, cell) == 16 && offsetof(GridSpot, next) == 28,
              "GridSpot's layout");
#endif

namespace {

constexpr double kRelativeMargin = 1e-5;
constexpr double kAbsoluteMargin = 1e-9;
constexpr double kPositionLimit = 1e6;
constexpr double kOutlierRadiusFactor = 4.0;  // times the median radius
constexpr double kCellFactor = 3.0;           // cell side, times the grid radius
constexpr double kSlackFactor = 0.25;         // slack, times the grid radius
constexpr double kSmallestCell = 1e-3;
constexpr int64_t kMostCellsPerAxis = 4;      // wider queries visit every body
constexpr int32_t kFewAwake = 8;              // the awake list beats the grid below this

bool SameBits(Vec3f a, Vec3f b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool InsideLimit(Vec3f p) {
    return std::fabs(p.x) <= kPositionLimit && std::fabs(p.y) <= kPositionLimit &&
           std::fabs(p.z) <= kPositionLimit;  // false for NaN
}

RigitBody& BodyOf(const GridEntry& e) { return e.node->body; }

// The cell along one axis. For a body in the grid |x| <= 1e6 and the cell
// is at least 1e-3 wide, so the cell lies within +-1e9 (an int32_t); a
// query's bounds lie at most one cell further. A product by the cells per
// unit instead of a division: the rounded product of x by a positive
// constant never decreases as x grows, which is all that filing and
// querying by the same function need.
int64_t CellOf(const PairGrid& grid, double x) { return FloorToInteger(x * grid.cellsPerUnit); }

// A cell's bucket: its place in its block of 2^bits cells (so that cells
// near each other, which one query visits, never share a bucket within a
// block), with the block's own number scrambled in. Both parts combine one
// term per axis, so that a query works out each axis's terms once.
struct AxisKey {
    uint64_t block;
    uint32_t place;
};

AxisKey KeyAlong(const PairGrid& grid, int axis, int64_t c) {
    constexpr uint64_t kMix[3] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                  0x165667B19E3779F9ull};
    const uint32_t bits = grid.axisBits[axis];
    const uint64_t place = static_cast<uint64_t>(c) & ((uint64_t{1} << bits) - 1);
    return {static_cast<uint64_t>(c >> bits) * kMix[axis],
            static_cast<uint32_t>(place << grid.axisShift[axis])};
}

uint32_t BlockOf(const PairGrid& grid, AxisKey x, AxisKey y, AxisKey z) {
    const uint64_t h = x.block ^ y.block ^ z.block;
    return static_cast<uint32_t>((h * 0xD6E8FEB86659FD93ull) >> grid.bucketShift);
}

uint32_t BucketOf(const PairGrid& grid, AxisKey x, AxisKey y, AxisKey z) {
    return BlockOf(grid, x, y, z) ^ (x.place | y.place | z.place);
}

void LinkGrid(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    GridSpot& s = grid.spots[i];
    const AxisKey x = KeyAlong(grid, 0, s.cell[0]);
    const AxisKey y = KeyAlong(grid, 1, s.cell[1]);
    const AxisKey z = KeyAlong(grid, 2, s.cell[2]);
    e.block = BlockOf(grid, x, y, z);
    e.bucket = BucketOf(grid, x, y, z);
    e.prev = -1;
    s.next = grid.heads[e.bucket];
    if (s.next >= 0) grid.entries[s.next].prev = i;
    grid.heads[e.bucket] = i;
}

void UnlinkGrid(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    GridSpot& s = grid.spots[i];
    if (e.prev >= 0) {
        grid.spots[e.prev].next = s.next;
    } else {
        grid.heads[e.bucket] = s.next;
    }
    if (s.next >= 0) grid.entries[s.next].prev = e.prev;
    e.prev = s.next = -1;
}

void LinkAwake(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    e.awakePrev = -1;
    e.awakeNext = grid.awakeHead;
    if (e.awakeNext >= 0) grid.entries[e.awakeNext].awakePrev = i;
    grid.awakeHead = i;
    ++grid.awakeCount;
}

void UnlinkAwake(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    if (e.awakePrev >= 0) {
        grid.entries[e.awakePrev].awakeNext = e.awakeNext;
    } else {
        grid.awakeHead = e.awakeNext;
    }
    if (e.awakeNext >= 0) grid.entries[e.awakeNext].awakePrev = e.awakePrev;
    e.awakePrev = e.awakeNext = -1;
    --grid.awakeCount;
}

// The awake bodies in the grid are also chained per bucket, so that the
// turn of a sleeping body, which needs only awake partners, visits the few
// awake bodies near it instead of every body in its cells.
void JoinAwakeCell(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    if (!e.inGrid || !e.awake) return;
    e.inAwakeCell = true;
    e.awakeCellPrev = -1;
    e.awakeCellNext = grid.awakeHeads[e.bucket];
    if (e.awakeCellNext >= 0) grid.entries[e.awakeCellNext].awakeCellPrev = i;
    grid.awakeHeads[e.bucket] = i;
    ++grid.awakeInBlock[e.block];
}

void LeaveAwakeCell(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    if (!e.inAwakeCell) return;
    if (e.awakeCellPrev >= 0) {
        grid.entries[e.awakeCellPrev].awakeCellNext = e.awakeCellNext;
    } else {
        grid.awakeHeads[e.bucket] = e.awakeCellNext;
    }
    if (e.awakeCellNext >= 0) grid.entries[e.awakeCellNext].awakeCellPrev = e.awakeCellPrev;
    e.awakeCellPrev = e.awakeCellNext = -1;
    e.inAwakeCell = false;
    --grid.awakeInBlock[e.block];
}

bool BelongsInGrid(const PairGrid& grid, const GridSpot& s) {
    return s.radius >= 0 && s.radius <= grid.gridRadius && InsideLimit(s.position);
}

// Files entry i by its current position: into its cell, or among the
// outliers.
void Place(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    GridSpot& s = grid.spots[i];
    e.inGrid = BelongsInGrid(grid, s);
    if (!e.inGrid) {
        grid.outliers.push_back(i);
        return;
    }
    s.cell[0] = static_cast<int32_t>(CellOf(grid, s.position.x));
    s.cell[1] = static_cast<int32_t>(CellOf(grid, s.position.y));
    s.cell[2] = static_cast<int32_t>(CellOf(grid, s.position.z));
    LinkGrid(grid, i);
}

void Unplace(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    if (e.inGrid) {
        UnlinkGrid(grid, i);
        return;
    }
    auto at = std::find(grid.outliers.begin(), grid.outliers.end(), i);
    *at = grid.outliers.back();
    grid.outliers.pop_back();
}

// The size of the usual body: radii far above the median are outliers, so
// that one huge body does not make every cell huge.
double ChooseGridRadius(const std::vector<GridSpot>& spots) {
    std::vector<float> radii;
    radii.reserve(spots.size());
    for (const GridSpot& s : spots) {
        if (s.radius >= 0 && std::isfinite(s.radius)) radii.push_back(s.radius);
    }
    if (radii.empty()) return 0;
    std::nth_element(radii.begin(), radii.begin() + radii.size() / 2, radii.end());
    const double limit = kOutlierRadiusFactor * radii[radii.size() / 2];
    double largest = 0;
    for (float r : radii) {
        if (r <= limit && r > largest) largest = r;
    }
    return largest;
}

template <class EachNode>
void Rebuild(PairGrid& grid, EachNode eachNode) {
    grid.entries.clear();
    grid.spots.clear();
    grid.outliers.clear();
    grid.awakeHead = -1;
    grid.awakeCount = 0;
    eachNode([&grid](RigitNode* node) {
        GridEntry e;
        e.node = node;
        grid.entries.push_back(e);
        GridSpot s;
        s.position = node->body.position;
        s.radius = node->body.radius;
        grid.spots.push_back(s);
    });
    grid.gridRadius = ChooseGridRadius(grid.spots);
    grid.cellSize = std::max(kCellFactor * grid.gridRadius, kSmallestCell);
    grid.cellsPerUnit = 1 / grid.cellSize;
    grid.slack = kSlackFactor * grid.gridRadius;

    uint32_t bits = 6;
    while ((uint64_t{1} << bits) < 2 * grid.entries.size()) ++bits;
    grid.bucketShift = 64 - bits;
    grid.axisBits[0] = (bits + 1) / 3;
    grid.axisBits[1] = bits / 3;
    grid.axisBits[2] = (bits + 2) / 3;
    grid.axisShift[0] = grid.axisBits[1] + grid.axisBits[2];
    grid.axisShift[1] = grid.axisBits[2];
    grid.axisShift[2] = 0;
    grid.heads.assign(std::size_t{1} << bits, -1);
    grid.awakeHeads.assign(std::size_t{1} << bits, -1);
    grid.awakeInBlock.assign(std::size_t{1} << bits, 0);

    const int32_t n = static_cast<int32_t>(grid.entries.size());
    for (int32_t i = 0; i < n; ++i) {
        GridEntry& e = grid.entries[i];
        e.awake = !IsAsleep(BodyOf(e));
        if (e.awake) LinkAwake(grid, i);
        Place(grid, i);
        JoinAwakeCell(grid, i);
    }
}

// True when entry i, moved to p, stays in the grid and in its cell.
bool StaysInItsCell(const PairGrid& grid, int32_t i, Vec3f p) {
    const GridSpot& s = grid.spots[i];
    return grid.entries[i].inGrid && InsideLimit(p) && CellOf(grid, p.x) == s.cell[0] &&
           CellOf(grid, p.y) == s.cell[1] && CellOf(grid, p.z) == s.cell[2];
}

// Files entry i at its new position p: into another cell or among the
// outliers only when its cell or its kind changes.
void Move(PairGrid& grid, int32_t i, Vec3f p) {
    const bool stays = StaysInItsCell(grid, i, p);
    grid.spots[i].position = p;
    if (stays) return;
    Unplace(grid, i);
    Place(grid, i);
}

// Writes the distinct entries v[0..count) to out in ascending order. A
// short list is ordered by counting, for each entry, the entries below it:
// no branch to mispredict, where a sort would guess at every comparison.
constexpr int32_t kCountingSortMost = 64;

void AppendSorted(const int32_t* v, int32_t count, std::vector<int32_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(count));
    int32_t* sorted = out.data() + start;
    for (int32_t i = 0; i < count; ++i) {
        int32_t rank = 0;
        for (int32_t k = 0; k < count; ++k) rank += v[k] < v[i] ? 1 : 0;
        sorted[rank] = v[i];
    }
}

// The furthest a partner's centre can lie from the query centre along an
// axis, for a querying body of radius ra and a partner of radius rb.
double Reach(const PairGrid& grid, double ra, double rb) {
    return (ra + rb) * (1 + kRelativeMargin) + kAbsoluteMargin + grid.slack;
}

// True when a block that the cells lo..hi reach into holds an awake body
// of the grid (or shares its number with one that does). A query spans at
// most two blocks along each axis, its cells being far fewer than a
// block's.
bool AwakeInBlocks(const PairGrid& grid, const int64_t lo[3], const int64_t hi[3]) {
    AxisKey keys[3][2];
    int ends[3];
    for (int k = 0; k < 3; ++k) {
        keys[k][0] = KeyAlong(grid, k, lo[k]);
        keys[k][1] = KeyAlong(grid, k, hi[k]);
        ends[k] = (lo[k] >> grid.axisBits[k]) == (hi[k] >> grid.axisBits[k]) ? 1 : 2;
    }
    for (int a = 0; a < ends[0]; ++a) {
        for (int b = 0; b < ends[1]; ++b) {
            for (int c = 0; c < ends[2]; ++c) {
                if (grid.awakeInBlock[BlockOf(grid, keys[0][a], keys[1][b], keys[2][c])] != 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

PartnerSet PartnersOf(const RigitBody& body) {
    return IsImmovable(body) || IsAsleep(body) ? PartnerSet::Awake : PartnerSet::All;
}

void SyncPairGrid(PairGrid& grid, const BodyWorld& bodies) {
    int32_t i = 0;
    bool same = true;
    for (RigitNode* node = bodies.head; node && same; node = node->next, ++i) {
        same = i < static_cast<int32_t>(grid.entries.size()) && grid.entries[i].node == node &&
               SameBits(grid.spots[i].radius, node->body.radius);
    }
    if (!same || i != static_cast<int32_t>(grid.entries.size())) {
        Rebuild(grid, [&bodies](auto add) {
            for (RigitNode* node = bodies.head; node; node = node->next) add(node);
        });
        return;
    }
    for (int32_t k = 0; k < i; ++k) UpdateGridEntry(grid, k);
}

void SyncPairGrid(PairGrid& grid, RigitNode* const* nodes, int32_t count) {
    bool same = count == static_cast<int32_t>(grid.entries.size());
    for (int32_t i = 0; i < count && same; ++i) {
        same = grid.entries[i].node == nodes[i] &&
               SameBits(grid.spots[i].radius, nodes[i]->body.radius);
    }
    if (!same) {
        Rebuild(grid, [nodes, count](auto add) {
            for (int32_t i = 0; i < count; ++i) add(nodes[i]);
        });
        return;
    }
    for (int32_t k = 0; k < count; ++k) UpdateGridEntry(grid, k);
}

void UpdateGridEntry(PairGrid& grid, int32_t i) {
    GridEntry& e = grid.entries[i];
    const RigitBody& body = BodyOf(e);
    const bool awake = !IsAsleep(body);
    const bool moved = !SameBits(grid.spots[i].position, body.position);
    if (awake == e.awake) {
        if (!moved) return;
        // The usual move: within its cell, so its chains stay as they are.
        if (StaysInItsCell(grid, i, body.position)) {
            grid.spots[i].position = body.position;
            return;
        }
    }
    LeaveAwakeCell(grid, i);
    if (awake != e.awake) {
        if (awake) {
            LinkAwake(grid, i);
        } else {
            UnlinkAwake(grid, i);
        }
        e.awake = awake;
    }
    if (moved) Move(grid, i, body.position);
    JoinAwakeCell(grid, i);
}

PartnerQuery QueryPartners(const PairGrid& grid, int32_t index, PartnerSet set, int32_t after,
                           std::vector<int32_t>& out) {
    out.clear();
    const GridEntry& a = grid.entries[index];
    const GridSpot& sa = grid.spots[index];
    PartnerQuery q;
    q.set = set;
    q.centre[0] = sa.position.x;
    q.centre[1] = sa.position.y;
    q.centre[2] = sa.position.z;
    const bool filtered = a.inGrid;
    q.everyBody = !filtered;

    // Within reach along every axis (a body in the grid, seen by a query
    // of a body in the grid). The reach is taken for the grid's largest
    // radius, once: it offers a few more bodies where radii differ, which
    // the pair loop's sphere test passes over as before.
    const double reach = Reach(grid, sa.radius, grid.gridRadius);
    auto near = [&q, reach](const GridSpot& b) {
        return !(std::fabs(b.position.x - q.centre[0]) > reach) &
               !(std::fabs(b.position.y - q.centre[1]) > reach) &
               !(std::fabs(b.position.z - q.centre[2]) > reach);
    };

    // The partners are gathered in a small buffer, then put in order.
    constexpr int32_t kBuffer = 128;
    int32_t buffer[kBuffer];
    int32_t count = 0;
    auto keepIf = [&](int32_t j, bool keep) {
        buffer[count] = j;
        count += keep ? 1 : 0;
        if (count == kBuffer) {
            out.insert(out.end(), buffer, buffer + count);
            count = 0;
        }
    };
    auto consider = [&](int32_t j) {
        const GridEntry& b = grid.entries[j];
        keepIf(j, (j != index) & (j > after) & (set == PartnerSet::All || b.awake) &
                      (!(filtered && b.inGrid) || near(grid.spots[j])));
    };

    int64_t lo[3] = {}, hi[3] = {};
    bool visitCells = filtered;
    if (filtered) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = CellOf(grid, q.centre[k] - reach);
            hi[k] = CellOf(grid, q.centre[k] + reach);
            if (hi[k] - lo[k] >= kMostCellsPerAxis) visitCells = false;
        }
    }
    const int32_t n = static_cast<int32_t>(grid.entries.size());
    if (set == PartnerSet::Awake && visitCells && !AwakeInBlocks(grid, lo, hi)) {
        for (int32_t j : grid.outliers) consider(j);
    } else if (set == PartnerSet::Awake && (!visitCells || grid.awakeCount <= kFewAwake)) {
        for (int32_t j = grid.awakeHead; j >= 0; j = grid.entries[j].awakeNext) consider(j);
    } else if (!visitCells) {
        for (int32_t j = after + 1; j < n; ++j) consider(j);
        out.insert(out.end(), buffer, buffer + count);
        return q;  // already in order
    } else {
        // Every entry in a visited bucket is in the grid (and, in the awake
        // chains, awake); the bucket may also hold entries of other cells.
        // The tests are combined without branches: their outcomes are hard
        // to guess.
        bool lanes = false;  // the fast loops' partner tests, in SSE2 lanes
#if TUMBREL_GRID_SSE2
        lanes = !ReferenceLoops();
        const __m128d centreXY = _mm_set_pd(q.centre[1], q.centre[0]);
        const __m128d centreZ = _mm_set_sd(q.centre[2]);
        const __m128d noSign = _mm_castsi128_pd(_mm_set_epi32(0x7FFFFFFF, -1, 0x7FFFFFFF, -1));
#endif
        AxisKey zKeys[kMostCellsPerAxis];
        for (int64_t z = lo[2]; z <= hi[2]; ++z) zKeys[z - lo[2]] = KeyAlong(grid, 2, z);
#if TUMBREL_GRID_SSE2
        if (lanes) {
            // The same tests, two axes of the reach test at once: each lane
            // converts, subtracts, clears the sign and compares as the
            // scalar test does in doubles, and the cell is compared as
            // three whole integers.
            const __m128d reaches = _mm_set1_pd(reach);
            auto takeInLanes = [&](int32_t j, __m128i cellWanted) {
                const GridSpot& b = grid.spots[j];
                const __m128 xyzr = _mm_loadu_ps(&b.position.x);
                const __m128d dxy = _mm_and_pd(_mm_sub_pd(_mm_cvtps_pd(xyzr), centreXY), noSign);
                const __m128d dz =
                    _mm_and_pd(_mm_sub_sd(_mm_cvtps_pd(_mm_movehl_ps(xyzr, xyzr)), centreZ), noSign);
                const int far = _mm_movemask_pd(_mm_cmpgt_pd(dxy, reaches)) |
                                (_mm_movemask_pd(_mm_cmpgt_sd(dz, reaches)) & 1);
                const __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.cell));
                const int same = _mm_movemask_epi8(_mm_cmpeq_epi32(cell, cellWanted)) & 0x0FFF;
                keepIf(j, (same == 0x0FFF) & (far == 0) & (j != index) & (j > after));
            };
            // The visited buckets' chains, each with the cell it stands for.
            struct Chain {
                int32_t first;
                __m128i cell;
            };
            Chain chains[kMostCellsPerAxis * kMostCellsPerAxis * kMostCellsPerAxis];
            int32_t chainCount = 0;
            for (int64_t x = lo[0]; x <= hi[0]; ++x) {
                const AxisKey xKey = KeyAlong(grid, 0, x);
                for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                    const AxisKey yKey = KeyAlong(grid, 1, y);
                    for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                        const uint32_t bucket = BucketOf(grid, xKey, yKey, zKeys[z - lo[2]]);
                        const int32_t first =
                            set == PartnerSet::Awake ? grid.awakeHeads[bucket] : grid.heads[bucket];
                        if (first < 0) continue;
                        chains[chainCount++] = {
                            first, _mm_set_epi32(0, static_cast<int32_t>(z), static_cast<int32_t>(y),
                                                 static_cast<int32_t>(x))};
                    }
                }
            }
            // Two chains walked side by side, so that neither's next load
            // waits on the other's; the partners are put in order below.
            auto walk = [&](auto next) {
                int32_t c = 0;
                for (; c + 1 < chainCount; c += 2) {
                    int32_t ja = chains[c].first;
                    int32_t jb = chains[c + 1].first;
                    while (ja >= 0 && jb >= 0) {
                        takeInLanes(ja, chains[c].cell);
                        takeInLanes(jb, chains[c + 1].cell);
                        ja = next(ja);
                        jb = next(jb);
                    }
                    for (; ja >= 0; ja = next(ja)) takeInLanes(ja, chains[c].cell);
                    for (; jb >= 0; jb = next(jb)) takeInLanes(jb, chains[c + 1].cell);
                }
                if (c < chainCount) {
                    for (int32_t j = chains[c].first; j >= 0; j = next(j)) takeInLanes(j, chains[c].cell);
                }
            };
            if (set == PartnerSet::Awake) {
                walk([&grid](int32_t j) { return grid.entries[j].awakeCellNext; });
            } else {
                walk([&grid](int32_t j) { return grid.spots[j].next; });
            }
        }
#endif
        for (int64_t x = lo[0]; !lanes && x <= hi[0]; ++x) {
            const AxisKey xKey = KeyAlong(grid, 0, x);
            for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                const AxisKey yKey = KeyAlong(grid, 1, y);
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    const uint32_t bucket = BucketOf(grid, xKey, yKey, zKeys[z - lo[2]]);
                    auto take = [&](int32_t j) {
                        const GridSpot& b = grid.spots[j];
                        keepIf(j, (b.cell[0] == x) & (b.cell[1] == y) & (b.cell[2] == z) &
                                      (j != index) & (j > after) & near(b));
                    };
                    if (set == PartnerSet::Awake) {
                        for (int32_t j = grid.awakeHeads[bucket]; j >= 0;
                             j = grid.entries[j].awakeCellNext) {
                            take(j);
                        }
                        continue;
                    }
                    for (int32_t j = grid.heads[bucket]; j >= 0; j = grid.spots[j].next) take(j);
                }
            }
        }
        for (int32_t j : grid.outliers) consider(j);
    }
    if (out.empty() && count <= kCountingSortMost) {
        AppendSorted(buffer, count, out);
    } else {
        out.insert(out.end(), buffer, buffer + count);
        std::sort(out.begin(), out.end());
    }
    return q;
}

bool QueryStillCovers(const PairGrid& grid, int32_t index, const PartnerQuery& query) {
    if (query.everyBody) return true;
    const Vec3f p = grid.spots[index].position;
    // Written so that a position that is not a number asks for a new query.
    return std::fabs(p.x - query.centre[0]) <= grid.slack &&
           std::fabs(p.y - query.centre[1]) <= grid.slack &&
           std::fabs(p.z - query.centre[2]) <= grid.slack;
}

}  // namespace tb
