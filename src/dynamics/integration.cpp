// STUB: replaced by the module's implementation.
#include "dynamics/integration.h"

namespace tb {
void Integrate(RigitBody&) {}
void UpdateBody(RigitBody&) {}
void RefreshVertices(RigitBody&) {}
Vec3f ApplyVertexFriction(const RigitBody&, int32_t, Vec3f, Vec3f& push) { return push; }
}  // namespace tb
