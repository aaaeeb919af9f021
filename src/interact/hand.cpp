// STUB: replaced by the module's implementation.
#include "interact/hand.h"
#include "world/world.h"

namespace tb {
void SetHand(Vec3f, float, float, float, float, int32_t, int32_t, int32_t) {}
void GetHand(int32_t* id, double* distance) { *id = -1; *distance = 0.0; }
Vec3f HandPointFromAngles() { return {}; }
Vec3f WorldToBody(const RigitBody&, Vec3f w) { return w; }
void HandPhase() {}
}  // namespace tb
