// Placing a body between steps: a new centre and orientation, at rest.
#pragma once

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

// Moves the body's centre to position with its axes the world axes turned
// by anglesDegrees (as an add turns a new body). The tetrahedron keeps its
// shape in the body's frame; previous positions follow the particles, so
// the body arrives without velocity. The rest counter is kept. Every
// vertex record and start point is placed at once (immovable bodies too),
// so drawing and contacts see the body where it now is.
void PlaceBody(RigitBody& body, Vec3f position, Vec3f anglesDegrees);

}  // namespace tb
