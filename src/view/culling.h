// View culling against the library's fixed camera, and the bounding-sphere
// proximity query.
#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace tb {

Vec3f ScreenRay(float px, float py);
// The tables computed at load: corner rays R00, R01, R10, R11 and the
// normals top, bottom, right, left, near.
const Vec3f* CornerRays();
const Vec3f* ViewNormals();

// 1 when body id lies wholly outside the view, else 0.
int32_t CheckCulling(int32_t id, Vec3f camera, float yaw, float pitch);
// 1 when the sphere overlaps a movable, non-player body's sphere.
int32_t CheckBsphere(Vec3f centre, double sphereRadius);

}  // namespace tb
