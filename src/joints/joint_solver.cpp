// STUB: replaced by the module's implementation.
#include "joints/joint_solver.h"

namespace tb {
void JoinAnchors(Vec3f&, Vec3f&, float, float, float, float) {}
void SolveJoint(const JointRecord&) {}
}  // namespace tb
