#include "step/body_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "math/floor_to_integer.h"
#include "platform/worker_pool.h"

namespace tb {

namespace {

constexpr double kPositionLimit = 1e6;
constexpr double kRelativeMargin = 1e-5;  // covers the sphere test's rounding
constexpr double kAbsoluteMargin = 1e-9;
constexpr double kBigFactor = 4.0;         // reach above this times the median: big
constexpr int32_t kMostBigBodies = 16;
constexpr double kStepsOfMargin = 6;  // room for a body that speeds up (falls) to keep its group a few steps
constexpr double kRadiusMargin = 0.1;
constexpr double kRoomInSteps = 1.5;       // room a member needs to keep its group

double marginScale = 1;

uint32_t BucketOf(const int64_t c[3], uint32_t shift) {
    const uint64_t h = static_cast<uint64_t>(c[0]) * 0x9E3779B97F4A7C15ull ^
                       static_cast<uint64_t>(c[1]) * 0xC2B2AE3D27D4EB4Full ^
                       static_cast<uint64_t>(c[2]) * 0x165667B19E3779F9ull;
    return static_cast<uint32_t>((h * 0xD6E8FEB86659FD93ull) >> shift);
}

bool MayMeet(const BodyGroups& g, int32_t i, int32_t j) {
    const double limit = g.reach[i] + g.reach[j];
    return std::fabs(g.centre[3 * i] - g.centre[3 * j]) <= limit &&
           std::fabs(g.centre[3 * i + 1] - g.centre[3 * j + 1]) <= limit &&
           std::fabs(g.centre[3 * i + 2] - g.centre[3 * j + 2]) <= limit;
}

// The largest coordinate step of the body's particles in the last step.
double LastStep(const RigitBody& body) {
    double step = 0;
    for (int k = 0; k < 4; ++k) {
        const Vec3f d = body.particles[k] - body.previous[k];
        step = std::max(step, std::max(std::fabs(double{d.x}),
                                       std::max(std::fabs(double{d.y}), std::fabs(double{d.z}))));
    }
    return step;
}

double MarginOfStep(double lastStep, float radius) {
    return (kStepsOfMargin * lastStep + kRadiusMargin * radius) * marginScale;
}

}  // namespace

double MotionMargin(const RigitBody& body) { return MarginOfStep(LastStep(body), body.radius); }

void SetMarginScaleForTesting(double scale) { marginScale = scale; }

namespace {

// The box of body i from its centre and margin as they are now. False
// when the body cannot be grouped safely.
bool SetBox(BodyGroups& g, int32_t i, double x, double y, double z, double margin, float radius) {
    // Written so that NaN fails too.
    if (!(std::fabs(x) <= kPositionLimit && std::fabs(y) <= kPositionLimit &&
          std::fabs(z) <= kPositionLimit && radius >= 0 && radius <= kPositionLimit &&
          margin <= kPositionLimit)) {
        return false;
    }
    double* c = &g.centre[3 * i];
    c[0] = x;
    c[1] = y;
    c[2] = z;
    g.margin[i] = margin;
    g.radius[i] = radius;
    // Half of the largest distance along an axis at which two bodies may
    // still need to meet.
    g.reach[i] = radius * (1 + kRelativeMargin) + margin + kAbsoluteMargin;
    return true;
}

bool ReadBox(BodyGroups& g, int32_t i) {
    const RigitBody& b = g.nodes[i]->body;
    return SetBox(g, i, b.position.x, b.position.y, b.position.z, MotionMargin(b), b.radius);
}

// The box from what CheckGroups read of the body (the same values).
bool ReadCheckedBox(BodyGroups& g, int32_t i) {
    const double* f = &g.fresh[4 * i];
    return SetBox(g, i, f[0], f[1], f[2], f[3], g.radius[i]);
}

// Files body i into the bucket of its cell, or takes it out.
void Link(BodyGroups& g, int32_t i) {
    const uint32_t bucket = BucketOf(&g.cell[3 * i], g.shift);
    g.prev[i] = -1;
    g.next[i] = g.heads[bucket];
    if (g.next[i] >= 0) g.prev[g.next[i]] = i;
    g.heads[bucket] = i;
}

// Its own links are left as they were: a walk along its bucket that stands
// on it goes on from it to the rest of the bucket.
void Unlink(BodyGroups& g, int32_t i) {
    if (g.prev[i] >= 0) {
        g.next[g.prev[i]] = g.next[i];
    } else if (g.heads[BucketOf(&g.cell[3 * i], g.shift)] == i) {
        g.heads[BucketOf(&g.cell[3 * i], g.shift)] = g.next[i];
    }
    if (g.next[i] >= 0) g.prev[g.next[i]] = g.prev[i];
}

void PlaceInCell(BodyGroups& g, int32_t i) {
    int64_t* c = &g.cell[3 * i];
    for (int k = 0; k < 3; ++k) c[k] = FloorToInteger(g.centre[3 * i + k] / g.cellSize);
}

bool IsBig(const BodyGroups& g, int32_t i) { return g.reach[i] > g.largestReach; }

// The grid of the grouping over every body's box. Bodies far larger than
// the median are compared with every body; the rest go into a grid whose
// cells are as wide as four of the largest usual reaches, so that a body's
// partners lie within the two cells per axis that its reach plus the
// largest reach covers. False when too many bodies are far larger.
bool BuildGrid(BodyGroups& g) {
    g.gridKept = false;
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    double largestReach = 0;
    g.big.clear();
    if (n > 0) {
        g.sorted.assign(g.reach.begin(), g.reach.end());
        std::nth_element(g.sorted.begin(), g.sorted.begin() + n / 2, g.sorted.end());
        const double limit = kBigFactor * std::max(g.sorted[n / 2], 1e-6);
        for (int32_t i = 0; i < n; ++i) {
            if (g.reach[i] > limit) {
                g.big.push_back(i);
            } else {
                largestReach = std::max(largestReach, g.reach[i]);
            }
        }
    }
    if (static_cast<int32_t>(g.big.size()) > kMostBigBodies) return false;
    g.largestReach = std::max(largestReach, 1e-6);
    g.cellSize = 4 * g.largestReach;

    uint32_t bits = 6;
    while ((uint64_t{1} << bits) < 2 * static_cast<uint64_t>(n)) ++bits;
    g.shift = 64 - bits;
    g.heads.assign(std::size_t{1} << bits, -1);
    g.next.assign(n, -1);
    g.prev.assign(n, -1);
    g.cell.resize(3 * static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        PlaceInCell(g, i);
        if (!IsBig(g, i)) Link(g, i);  // a big body stays out of the grid
    }
    g.gridKept = true;
    return true;
}

// Joints tie their bodies into one group. The joints' bodies are few:
// they are sorted and every body of the list looked up among them (by
// address: no body is read).
void LinkJoints(BodyGroups& g) {
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    g.jointLinks.clear();
    g.jointIndex.clear();
    for (const auto& [bodyA, bodyB] : g.jointBodies) {
        g.jointIndex.emplace_back(bodyA, -1);
        g.jointIndex.emplace_back(bodyB, -1);
    }
    if (g.jointIndex.empty()) return;
    std::sort(g.jointIndex.begin(), g.jointIndex.end());
    g.jointIndex.erase(std::unique(g.jointIndex.begin(), g.jointIndex.end()), g.jointIndex.end());
    auto at = [&g](const RigitBody* b) {
        return std::lower_bound(g.jointIndex.begin(), g.jointIndex.end(),
                                std::pair<const RigitBody*, int32_t>(b, -1));
    };
    for (int32_t i = 0; i < n; ++i) {
        const auto found = at(&g.nodes[i]->body);
        if (found != g.jointIndex.end() && found->first == &g.nodes[i]->body) found->second = i;
    }
    for (const auto& [bodyA, bodyB] : g.jointBodies) {
        const int32_t a = at(bodyA)->second;
        const int32_t b = at(bodyB)->second;
        if (a >= 0 && b >= 0 && a != b) {
            g.jointLinks.emplace_back(a, b);
            g.jointLinks.emplace_back(b, a);
        }
    }
    std::sort(g.jointLinks.begin(), g.jointLinks.end());
}

// The connected parts of "boxes may meet" (and joint links), reached
// breadth first from the seeds in list order. A part that reaches a body of
// a kept group takes the whole group in. A part with an awake body or a
// kept group becomes a group, its bodies in list order; the kept groups no
// part reached stay as they were. Bodies of different groups, or of a group
// and none, then have boxes that cannot meet: the parts are closed, and
// the kept groups' boxes did not meet anything when they were formed.
// keptGroup: per body, its kept group or -1 (kept groups are numbered by
// their place in `keptStart`, `keptMembers`).
void FormGroups(BodyGroups& g, const std::vector<uint8_t>& seed,
                const std::vector<int32_t>& keptGroup, const std::vector<int32_t>& keptStart,
                const std::vector<int32_t>& keptMembers) {
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    const int32_t keptCount = static_cast<int32_t>(keptStart.size()) - 1;
    std::vector<uint8_t> keptPulled(std::max(keptCount, 0), 0);
    g.groupOf.assign(n, -1);
    g.slotOf.assign(n, -1);
    g.members.clear();
    g.start.assign(1, 0);
    g.taken.clear();
    const int32_t unplaced = -2;  // reached by a part not yet ended
    int32_t groupCount = 0;
    for (int32_t first = 0; first < n; ++first) {
        if (!seed[first] || g.groupOf[first] != -1) continue;
        g.queue.clear();
        bool hasAwake = false;
        bool hasKept = false;
        // A reached body leaves the grid, so later searches do not look at
        // it again; it is filed again once the groups are formed.
        auto take = [&](int32_t j) {
            g.groupOf[j] = unplaced;
            g.queue.push_back(j);
            g.taken.push_back(j);
            if (!IsBig(g, j)) Unlink(g, j);
        };
        auto reached = [&](int32_t j) {
            if (g.groupOf[j] != -1) return;
            const int32_t kept = keptGroup.empty() ? -1 : keptGroup[j];
            if (kept < 0) {
                take(j);
                return;
            }
            hasKept = true;
            keptPulled[kept] = 1;
            for (int32_t k = keptStart[kept]; k < keptStart[kept + 1]; ++k) take(keptMembers[k]);
        };
        reached(first);
        for (std::size_t q = 0; q < g.queue.size(); ++q) {
            const int32_t i = g.queue[q];
            hasAwake = hasAwake || g.awake[i];
            if (IsBig(g, i)) {
                for (int32_t j = 0; j < n; ++j) {
                    if (g.groupOf[j] == -1 && MayMeet(g, i, j)) reached(j);
                }
            } else {
                int64_t lo[3], hi[3];
                for (int a = 0; a < 3; ++a) {
                    const double span = g.reach[i] + g.largestReach;
                    lo[a] = FloorToInteger((g.centre[3 * i + a] - span) / g.cellSize);
                    hi[a] = FloorToInteger((g.centre[3 * i + a] + span) / g.cellSize);
                }
                for (int64_t x = lo[0]; x <= hi[0]; ++x) {
                    for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                            const int64_t near[3] = {x, y, z};
                            int32_t j = g.heads[BucketOf(near, g.shift)];
                            while (j >= 0) {
                                const int32_t after = g.next[j];
                                const int64_t* cj = &g.cell[3 * j];
                                if (cj[0] == x && cj[1] == y && cj[2] == z && MayMeet(g, i, j)) {
                                    reached(j);
                                }
                                j = after;
                            }
                        }
                    }
                }
                for (int32_t j : g.big) {
                    if (g.groupOf[j] == -1 && MayMeet(g, i, j)) reached(j);
                }
            }
            if (!g.jointLinks.empty()) {
                auto at = std::lower_bound(g.jointLinks.begin(), g.jointLinks.end(),
                                           std::pair<int32_t, int32_t>(i, INT32_MIN));
                for (; at != g.jointLinks.end() && at->first == i; ++at) reached(at->second);
            }
        }
        if (!hasAwake && !hasKept) {
            // Nothing in it can change: its bodies stay out of the groups.
            for (int32_t j : g.queue) g.groupOf[j] = -3;
            continue;
        }
        const std::size_t from = g.members.size();
        for (int32_t j : g.queue) {
            g.groupOf[j] = groupCount;
            g.members.push_back(j);
        }
        std::sort(g.members.begin() + from, g.members.end());
        g.start.push_back(static_cast<int32_t>(g.members.size()));
        ++groupCount;
    }
    for (int32_t kept = 0; kept < keptCount; ++kept) {
        if (keptPulled[kept]) continue;
        for (int32_t k = keptStart[kept]; k < keptStart[kept + 1]; ++k) {
            g.groupOf[keptMembers[k]] = groupCount;
            g.members.push_back(keptMembers[k]);
        }
        g.start.push_back(static_cast<int32_t>(g.members.size()));
        ++groupCount;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (g.groupOf[i] < 0) g.groupOf[i] = -1;
    }
    // Every body back in the grid, for the next regrouping.
    for (int32_t j : g.taken) {
        if (!IsBig(g, j)) Link(g, j);
    }
    g.memberNodes.resize(g.members.size());
    for (std::size_t k = 0; k < g.members.size(); ++k) {
        g.memberNodes[k] = g.nodes[g.members[k]];
        g.slotOf[g.members[k]] = static_cast<int32_t>(k);
    }
}

}  // namespace

int32_t GroupOfJointBody(const BodyGroups& g, const RigitBody* body) {
    const auto at = std::lower_bound(g.jointIndex.begin(), g.jointIndex.end(),
                                     std::pair<const RigitBody*, int32_t>(body, -1));
    if (at == g.jointIndex.end() || at->first != body || at->second < 0) return -2;
    return g.groupOf[at->second];
}

bool ReadBodyBoxes(const BodyWorld& bodies, BodyGroups& g) {
    g.listVersion = bodies.listVersion;
    g.jointBodies.clear();
    for (const JointRecord& joint : bodies.joints) g.jointBodies.emplace_back(joint.bodyA, joint.bodyB);
    g.nodes.clear();
    for (RigitNode* node = bodies.head; node; node = node->next) g.nodes.push_back(node);
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    g.centre.resize(3 * static_cast<std::size_t>(n));
    g.margin.resize(n);
    g.radius.resize(n);
    g.reach.resize(n);
    g.awake.resize(n);
    g.seed.assign(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadBox(g, i)) return false;
        // Parts whose bodies all sleep are left out: only awake bodies seed.
        g.awake[i] = IsAsleep(g.nodes[i]->body) ? 0 : 1;
        g.seed[i] = g.awake[i];
    }
    return true;
}

bool FormGroupsFromBoxes(BodyGroups& g) {
    if (!BuildGrid(g)) return false;
    LinkJoints(g);
    FormGroups(g, g.seed, {}, {0}, {});
    return true;
}

bool GroupBodies(const BodyWorld& bodies, BodyGroups& g) {
    return ReadBodyBoxes(bodies, g) && FormGroupsFromBoxes(g);
}

namespace {

constexpr int64_t kMostCellsPerMember = 8;  // a group spread wider is formed again body by body

// True when group `group` (as last formed, its boxes made again) may stay
// one group as it is: its bodies' boxes, taken together, reach no body
// outside it, and one of them is awake. Its bodies need not reach each
// other: a group only has to be closed. The box of the whole group is a
// little wider than its members' boxes, so that it reaches at least what
// any member reaches.
bool StaysWhole(const BodyGroups& g, int32_t group) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool awake = false;
    for (int32_t k = g.start[group]; k < g.start[group + 1]; ++k) {
        const int32_t i = g.members[k];
        awake = awake || g.awake[i];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], g.centre[3 * i + a] - g.reach[i]);
            hi[a] = std::max(hi[a], g.centre[3 * i + a] + g.reach[i]);
        }
    }
    if (!awake) return false;
    for (int a = 0; a < 3; ++a) {
        const double pad = kRelativeMargin * (std::fabs(lo[a]) + std::fabs(hi[a])) + kAbsoluteMargin;
        lo[a] -= pad;
        hi[a] += pad;
    }
    auto reaches = [&](int32_t j) {
        if (g.groupOf[j] == group) return false;
        for (int a = 0; a < 3; ++a) {
            if (!(g.centre[3 * j + a] - g.reach[j] <= hi[a] && g.centre[3 * j + a] + g.reach[j] >= lo[a])) {
                return false;
            }
        }
        return true;
    };
    for (int32_t j : g.big) {
        if (reaches(j)) return false;
    }
    int64_t from[3], to[3];
    int64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
        from[a] = FloorToInteger((lo[a] - g.largestReach) / g.cellSize);
        to[a] = FloorToInteger((hi[a] + g.largestReach) / g.cellSize);
        cells *= to[a] - from[a] + 1;
    }
    if (cells > kMostCellsPerMember * (g.start[group + 1] - g.start[group])) return false;
    for (int64_t x = from[0]; x <= to[0]; ++x) {
        for (int64_t y = from[1]; y <= to[1]; ++y) {
            for (int64_t z = from[2]; z <= to[2]; ++z) {
                const int64_t near[3] = {x, y, z};
                for (int32_t j = g.heads[BucketOf(near, g.shift)]; j >= 0; j = g.next[j]) {
                    const int64_t* cj = &g.cell[3 * j];
                    if (cj[0] == x && cj[1] == y && cj[2] == z && reaches(j)) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

bool RegroupBodies(BodyGroups& g) {
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    // The kept groups, numbered afresh, and the boxes read again.
    g.keptGroup.assign(n, -1);
    g.keptStart.assign(1, 0);
    g.keptMembers.clear();
    for (int32_t group = 0; group < GroupCount(g); ++group) {
        const bool rebuilt = g.seed[g.members[g.start[group]]] != 0;
        if (rebuilt) continue;
        const int32_t kept = static_cast<int32_t>(g.keptStart.size()) - 1;
        for (int32_t k = g.start[group]; k < g.start[group + 1]; ++k) {
            g.keptGroup[g.members[k]] = kept;
            g.keptMembers.push_back(g.members[k]);
        }
        g.keptStart.push_back(static_cast<int32_t>(g.keptMembers.size()));
    }
    // The grid is kept when every box made again still fits it: each body
    // made again leaves its old cell for its new one.
    bool keepGrid = g.gridKept;
    for (int32_t i = 0; i < n; ++i) {
        if (!g.seed[i]) continue;
        if (IsBig(g, i)) keepGrid = false;
        if (keepGrid) Unlink(g, i);
        if (!ReadCheckedBox(g, i)) {
            g.gridKept = false;
            return false;
        }
        if (IsBig(g, i)) keepGrid = false;
        if (keepGrid) {
            PlaceInCell(g, i);
            Link(g, i);
        }
    }
    if (!keepGrid && !BuildGrid(g)) return false;
    // A failed group whose boxes, made again, still reach nothing outside
    // it is kept as it is: forming it again body by body would test each
    // of its bodies against the others.
    for (int32_t group = 0; group < GroupCount(g); ++group) {
        if (!g.seed[g.members[g.start[group]]] || !StaysWhole(g, group)) continue;
        const int32_t kept = static_cast<int32_t>(g.keptStart.size()) - 1;
        for (int32_t k = g.start[group]; k < g.start[group + 1]; ++k) {
            g.keptGroup[g.members[k]] = kept;
            g.keptMembers.push_back(g.members[k]);
            g.seed[g.members[k]] = 0;
        }
        g.keptStart.push_back(static_cast<int32_t>(g.keptMembers.size()));
    }
    // The joints are those of the last grouping, and so are their links.
    FormGroups(g, g.seed, g.keptGroup, g.keptStart, g.keptMembers);
    return true;
}

namespace {

// What CheckGroups finds of each body, one byte per body (whether it is
// awake goes into BodyGroups::awake).
constexpr uint8_t kRadiusChanged = 1;
constexpr uint8_t kLeftRoom = 2;  // a member out of its room, or a body outside that woke or moved

constexpr int32_t kFewestBodiesOnWorkers = 512;  // fewer are looked at on the calling thread

// Looks at body i of the grouping. Reads only the body and the grouping,
// and writes only the body's entries of `status`, `awake` and `fresh`, so
// that bodies are looked at side by side.
void CheckBody(BodyGroups& g, int32_t i) {
    const RigitBody& b = g.nodes[i]->body;
    uint8_t status = 0;
    if (std::memcmp(&b.radius, &g.radius[i], sizeof b.radius) != 0) status |= kRadiusChanged;
    const bool awake = !IsAsleep(b);
    g.awake[i] = awake ? 1 : 0;
    const double p[3] = {b.position.x, b.position.y, b.position.z};
    const double lastStep = LastStep(b);
    // Kept for a regrouping, so that it reads no body again.
    double* f = &g.fresh[4 * i];
    f[0] = p[0];
    f[1] = p[1];
    f[2] = p[2];
    f[3] = MarginOfStep(lastStep, b.radius);
    const double* c = &g.centre[3 * i];
    if (g.groupOf[i] < 0) {
        // Outside the groups: no turn may touch it, so it must still
        // sleep where it was; if not, its box is made again.
        if (awake || p[0] != c[0] || p[1] != c[1] || p[2] != c[2]) status |= kLeftRoom;
    } else {
        const double room = g.margin[i] - kRoomInSteps * lastStep;
        // Written so that NaN fails too.
        for (int a = 0; a < 3; ++a) {
            if (!(std::fabs(p[a] - c[a]) <= room)) status |= kLeftRoom;
        }
    }
    g.status[i] = status;
}

void CheckBodies(BodyGroups& g, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) CheckBody(g, i);
}

// Piece p of g.checkPieces: the members of the groups whose turns worker p
// runs (so that the check reads their bodies where the turns will write
// them next) and a share of the bodies outside the groups.
void CheckPiece(void* context, int32_t piece, int32_t) {
    BodyGroups& g = *static_cast<BodyGroups*>(context);
    const uint32_t pieces = static_cast<uint32_t>(g.checkPieces);
    for (int32_t k = 0; k < GroupCount(g); ++k) {
        if (static_cast<uint32_t>(GroupOwner(g, k)) % pieces != static_cast<uint32_t>(piece)) continue;
        for (int32_t m = g.start[k]; m < g.start[k + 1]; ++m) CheckBody(g, g.members[m]);
    }
    const int64_t n = static_cast<int64_t>(g.nodes.size());
    const int32_t first = static_cast<int32_t>(n * piece / pieces);
    const int32_t end = static_cast<int32_t>(n * (piece + 1) / pieces);
    for (int32_t i = first; i < end; ++i) {
        if (g.groupOf[i] < 0) CheckBody(g, i);
    }
}

}  // namespace

GroupsState CheckGroups(const BodyWorld& bodies, BodyGroups& g, int32_t threads) {
    // Nodes that joined or left the list since the grouping: the list is
    // not walked, so no node of the grouping is read before this says it
    // is still there.
    if (bodies.listVersion != g.listVersion) return GroupsState::Gone;
    if (bodies.joints.size() != g.jointBodies.size()) return GroupsState::Gone;
    for (std::size_t k = 0; k < g.jointBodies.size(); ++k) {
        if (bodies.joints[k].bodyA != g.jointBodies[k].first ||
            bodies.joints[k].bodyB != g.jointBodies[k].second) {
            return GroupsState::Gone;
        }
    }
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    g.status.resize(n);
    g.fresh.resize(4 * static_cast<std::size_t>(n));
    g.awake.resize(n);
    if (n > kFewestBodiesOnWorkers && threads > 1) {
        // Piece p to worker p, every step.
        g.checkPieces = threads;
        g.pieceOwner.resize(threads);
        for (int32_t k = 0; k < threads; ++k) g.pieceOwner[k] = k;
        RunParallel(threads, threads, CheckPiece, &g, g.pieceOwner.data());
    } else {
        CheckBodies(g, 0, n);
    }
    g.seed.assign(n, 0);
    g.failed.assign(GroupCount(g), 0);
    // A group whose members all sleep has nothing left to do: it fails, so
    // that its bodies leave the groups.
    g.awakeIn.assign(GroupCount(g), 0);
    bool anyFailed = false;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t status = g.status[i];
        if (status & kRadiusChanged) return GroupsState::Gone;
        const int32_t group = g.groupOf[i];
        if (group < 0) {
            if (status & kLeftRoom) {
                g.seed[i] = 1;
                anyFailed = true;
            }
            continue;
        }
        if (g.awake[i]) g.awakeIn[group] = 1;
        if (status & kLeftRoom) g.failed[group] = 1;
    }
    for (int32_t group = 0; group < GroupCount(g); ++group) {
        if (!g.awakeIn[group]) g.failed[group] = 1;
        anyFailed = anyFailed || g.failed[group];
    }
    if (!anyFailed) return GroupsState::Hold;
    for (int32_t group = 0; group < GroupCount(g); ++group) {
        if (!g.failed[group]) continue;
        for (int32_t k = g.start[group]; k < g.start[group + 1]; ++k) g.seed[g.members[k]] = 1;
    }
    return GroupsState::Some;
}

}  // namespace tb
