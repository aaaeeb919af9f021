// STUB: replaced by the module's implementation.
#include "dynamics/mechanics.h"

namespace tb {
void SolveEdge(Vec3f&, Vec3f&, float, float) {}
void RestoreShape(RigitBody&) {}
TetraWeights WeightsOfPoint(const RigitBody&, Vec3f) { return {{0.25f, 0.25f, 0.25f, 0.25f}}; }
void ShiftPoint(RigitBody&, const TetraWeights&, Vec3f) {}
void TurnBodyAboutPoint(RigitBody&, Vec3f, Vec3f) {}
void AddVelocity(RigitBody&, Vec3f) {}
}  // namespace tb
