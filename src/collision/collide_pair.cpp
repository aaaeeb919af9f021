// STUB: replaced by the module's implementation.
#include "collision/collide_pair.h"

namespace tb {
FinCrossings EdgeFinCrossings(const RigitBody&, Vec3f, Vec3f, Vec3f, const Vec3f*) { return {}; }
int32_t CollidePair(RigitBody&, RigitBody&) { return 0; }
}  // namespace tb
