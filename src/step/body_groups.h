// Groups of bodies for the threaded step: the connected parts of the
// graph "bounding spheres, grown by a margin from each body's last motion,
// overlap", with the two bodies of every joint in one group. Bodies of
// different groups lie further apart than their spheres and margins can
// bridge, so while every body stays within its margin during the pair
// loop no pair across groups can touch.
//
// Only the parts with an awake body are groups: a part whose bodies all
// sleep has no turn that changes anything (asleep bodies are not updated
// and pairs of asleep bodies are skipped), so its bodies are left out.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "world/world.h"

namespace tb {

struct BodyGroups {
    std::vector<RigitNode*> nodes;   // every body, in list order
    uint64_t listVersion = 0;        // the world's list version they were read at
    std::vector<double> centre;      // per body: x, y, z at grouping
    std::vector<double> margin;      // per body: how far it may move
    std::vector<float> radius;       // per body: its radius at grouping
    // The joints' bodies at grouping, in the world's joint order.
    std::vector<std::pair<const RigitBody*, const RigitBody*>> jointBodies;
    std::vector<int32_t> groupOf;    // per body: its group, or -1 (all asleep around it)
    std::vector<int32_t> slotOf;     // per body: its place in `members`, or -1
    // The groups' bodies (indices into nodes), group by group, each group
    // in list order: group g is members[start[g]] to members[start[g + 1] - 1].
    std::vector<int32_t> members;
    std::vector<RigitNode*> memberNodes;  // nodes[members[k]]
    std::vector<int32_t> start;
    // The grid of the grouping, kept between groupings while it fits.
    double largestReach = 0;  // of the bodies in the grid; larger ones are big
    double cellSize = 0;
    uint32_t shift = 0;
    bool gridKept = false;
    // Scratch of the grouping.
    std::vector<double> reach;
    std::vector<int64_t> cell;
    std::vector<int32_t> heads;
    std::vector<int32_t> next;
    std::vector<int32_t> prev;
    std::vector<int32_t> big;
    std::vector<int32_t> queue;
    std::vector<int32_t> taken;
    std::vector<std::pair<int32_t, int32_t>> jointLinks;
    std::vector<std::pair<const RigitBody*, int32_t>> jointIndex;
    std::vector<uint8_t> seed;         // per body: a part starts here (a box made again)
    std::vector<uint8_t> failed;       // per group: a member left the room of its box
    std::vector<uint8_t> awakeIn;      // per group: a member is awake
    std::vector<uint8_t> status;       // per body: what CheckGroups found
    std::vector<int32_t> pieceOwner;   // per piece of the check: its worker
    int32_t checkPieces = 1;           // the pieces of the last check, one per worker
    std::vector<double> fresh;         // per body: x, y, z and margin as CheckGroups read them
    std::vector<uint8_t> awake;        // per body: awake when last read
    std::vector<int32_t> keptGroup;    // per body: its kept group, or -1
    std::vector<int32_t> keptStart;
    std::vector<int32_t> keptMembers;
    std::vector<double> sorted;
};

inline int32_t GroupCount(const BodyGroups& groups) {
    return static_cast<int32_t>(groups.start.size()) - 1;
}

// The worker a group's turns are offered to first (modulo the workers):
// picked by its first body, so that a group keeps its worker step after
// step while it keeps that body.
inline int32_t GroupOwner(const BodyGroups& groups, int32_t group) {
    const uint32_t first = static_cast<uint32_t>(groups.members[groups.start[group]]);
    return static_cast<int32_t>((first * 2654435761u) >> 8);
}

// Splits the world's bodies into groups. Returns false when the bodies
// cannot be grouped safely (a position or radius that is not finite or
// beyond the usual range, or too many bodies far larger than the rest);
// the step then runs all bodies as one.
bool GroupBodies(const BodyWorld& bodies, BodyGroups& groups);

// GroupBodies in two halves. ReadBodyBoxes takes from the world all that
// the grouping needs (the list, each body's box and whether it is awake,
// the joints' bodies); FormGroupsFromBoxes forms the groups from that
// alone, reading no body, so it may run on another thread while the
// bodies' turns go on. Both return false as GroupBodies does.
bool ReadBodyBoxes(const BodyWorld& bodies, BodyGroups& groups);
bool FormGroupsFromBoxes(BodyGroups& groups);

// Whether the groups formed at an earlier step can serve this step. They
// are gone when bodies joined or left the list, or their radii or the
// joints changed. Otherwise a group fails when one of its members has left
// the room of its box (its margin, less room for a move like its last one),
// and a body outside the groups when it woke or moved; `seed` then marks
// the bodies whose boxes are made again (every member of a failed group).
// The step's check after the fact keeps the result exact whatever this
// answers; it only decides how much grouping the step pays for. The
// bodies are looked at on up to `threads` threads.
enum class GroupsState { Hold, Some, Gone };
GroupsState CheckGroups(const BodyWorld& bodies, BodyGroups& groups, int32_t threads);

// Groups again after CheckGroups answered Some: the marked bodies' boxes
// are made again from where CheckGroups found them (no body is read). A
// failed group whose new boxes, taken together, reach no body outside it
// (and that has an awake body) stays as it was; around the other marked
// bodies the parts are formed afresh, and a kept group that such a part
// reaches joins it. Returns false as GroupBodies does.
bool RegroupBodies(BodyGroups& groups);

// The group of a body of one of the grouping's joints: its group, -1 when
// it is in none (its part sleeps), -2 when it is not one of them.
int32_t GroupOfJointBody(const BodyGroups& groups, const RigitBody* body);

// The margin of a body: six times the largest coordinate step of its
// particles in the last step, plus a tenth of its radius, times the
// margin scale, so that groups usually hold for a few steps.
double MotionMargin(const RigitBody& body);

// Tests shrink the margins (0: none) so that bodies leave them often and
// the step's check after the fact and its rerun are exercised; 1 restores
// the default.
void SetMarginScaleForTesting(double scale);

}  // namespace tb
