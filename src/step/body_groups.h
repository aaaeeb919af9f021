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
#include <vector>

#include "world/world.h"

namespace tb {

struct BodyGroups {
    std::vector<RigitNode*> nodes;   // every body, in list order
    std::vector<double> centre;      // per body: x, y, z at grouping
    std::vector<double> margin;      // per body: how far it may move
    std::vector<int32_t> groupOf;    // per body: its group, or -1 (all asleep around it)
    std::vector<int32_t> slotOf;     // per body: its place in `members`, or -1
    // The groups' bodies (indices into nodes), group by group, each group
    // in list order: group g is members[start[g]] to members[start[g + 1] - 1].
    std::vector<int32_t> members;
    std::vector<RigitNode*> memberNodes;  // nodes[members[k]]
    std::vector<int32_t> start;
    // Scratch of the grouping.
    std::vector<double> reach;
    std::vector<int64_t> cell;
    std::vector<int32_t> heads;
    std::vector<int32_t> next;
    std::vector<int32_t> prev;
    std::vector<int32_t> big;
    std::vector<int32_t> queue;
    std::vector<std::pair<int32_t, int32_t>> jointLinks;
    std::vector<double> sorted;
};

inline int32_t GroupCount(const BodyGroups& groups) {
    return static_cast<int32_t>(groups.start.size()) - 1;
}

// Splits the world's bodies into groups. Returns false when the bodies
// cannot be grouped safely (a position or radius that is not finite or
// beyond the usual range, or too many bodies far larger than the rest);
// the step then runs all bodies as one.
bool GroupBodies(const BodyWorld& bodies, BodyGroups& groups);

// The margin of a body: twice the largest coordinate step of its particles
// in the last step, plus a twentieth of its radius, times the margin
// scale.
double MotionMargin(const RigitBody& body);

// Tests shrink the margins (0: none) so that bodies leave them often and
// the step's check after the fact and its rerun are exercised; 1 restores
// the default.
void SetMarginScaleForTesting(double scale);

}  // namespace tb
