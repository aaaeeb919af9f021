// Joints made from anchor points on bodies as they stand: the one
// computation of a joint's weights, used for joint files (tumbrel-joy)
// and for joints added at run time.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "joints/joint_file.h"
#include "world/body.h"

namespace tb {

// The weights of the body's point `local` (in the body's frame) relative
// to its particles as they are now.
TetraWeights AnchorWeights(const RigitBody& body, Vec3f local);

// The joint-file entry for a joint between point localA of body a and
// point localB of body b (each in its body's frame; for a pin, a == b,
// localB is the body point whose present place becomes the fixed point).
// A restLength below 0 takes the anchors' present distance as the solver
// measures it (fast distance), so the joint starts exactly at its length.
// The body indices are left 0.
JoyRecord JointEntryOnBodies(int32_t kind, const RigitBody& a, Vec3f localA, const RigitBody& b,
                             Vec3f localB, float restLength, float stiffness, bool motor);

// Appends the joint of the entry between the bodies with ids idA and idB
// exactly as the joint file loader appends it. Its index in the joint
// list, or -1 when a body is missing or JoyRecordProblem rejects the
// entry (*problem then says why, when given).
int32_t AppendJoint(JoyRecord entry, int32_t idA, int32_t idB, const char** problem);

// Removes every joint that ties the body; returns how many.
int32_t RemoveJointsOf(const RigitBody& body);

}  // namespace tb
