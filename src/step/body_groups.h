// Groups of bodies for the threaded step: the connected parts of the
// graph "bounding spheres, grown by a margin from each body's last motion,
// overlap", with the two bodies of every joint in one group. Bodies of
// different groups lie further apart than their spheres and margins can
// bridge, so while every body stays within its margin during the pair
// loop no pair across groups can touch.
#pragma once

#include <cstdint>
#include <vector>

#include "world/world.h"

namespace tb {

struct BodyGroups {
    // The bodies grouped: group g holds nodes[start[g]] to
    // nodes[start[g + 1] - 1], in list order.
    std::vector<RigitNode*> nodes;
    std::vector<int32_t> start;
    std::vector<uint8_t> quiet;     // per group: every body asleep
    std::vector<double> centre;     // per body (in nodes order): x, y, z at grouping
    std::vector<double> margin;     // per body: how far it may move
    // Scratch of the grouping.
    std::vector<int32_t> parent;
    std::vector<int32_t> order;
    std::vector<int64_t> cell;
    std::vector<int32_t> heads;
    std::vector<int32_t> next;
    std::vector<int32_t> big;
    std::vector<int32_t> groupOf;
    std::vector<int32_t> fill;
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
