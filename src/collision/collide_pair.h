// Contact between two bodies: A's vertices and edges inside B, resolved
// by mass-shared positional corrections.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

struct FinCrossings {
    int count;  // 0, 1 or 2
    Vec3f q1;   // H1 projected onto the line of the first fin's edge
    Vec3f q2;   // H2 projected onto the second fin's edge (if h2 given)
};

// The edge E0-E1 of A against B's edge fins.
FinCrossings EdgeFinCrossings(const RigitBody& b, Vec3f e0, Vec3f e1, Vec3f h1, const Vec3f* h2);
// Resolves A's mesh entering B's; returns the number of contacts (0..7).
int32_t CollidePair(RigitBody& a, RigitBody& b);

}  // namespace tb
