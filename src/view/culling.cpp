// STUB: replaced by the module's implementation.
#include "view/culling.h"

namespace tb {
Vec3f ScreenRay(float, float) { return {}; }
const Vec3f* CornerRays() { static Vec3f r[4]; return r; }
const Vec3f* ViewNormals() { static Vec3f n[5]; return n; }
int32_t CheckCulling(int32_t, Vec3f, float, float) { return 0; }
int32_t CheckBsphere(Vec3f, double) { return 0; }
}  // namespace tb
