// The joint solver: one pass over the joint list per step.
#pragma once

#include "math/vec3.h"
#include "world/world.h"

namespace tb {

void JoinAnchors(Vec3f& qa, Vec3f& qb, float massA, float massB, float restLength,
                 float stiffness);
void SolveJoint(const JointRecord& joint);

}  // namespace tb
