// View culling against the library's fixed camera (640 x 480 screen,
// vertical half-angle 30 degrees, no far limit), and the bounding-sphere
// proximity query. Both are read-only.
#include "view/culling.h"

#include "geom/geometry.h"
#include "math/trig.h"
#include "world/world.h"

namespace tb {

namespace {

enum Plane { kTop = 0, kBottom = 1, kRight = 2, kLeft = 3, kNear = 4 };

struct ViewTables {
    Vec3f cornerRays[4];   // R00, R01, R10, R11
    Vec3f viewNormals[5];  // top, bottom, right, left, near; pointing out
};

ViewTables MakeViewTables() {
    ViewTables t{};
    t.cornerRays[0] = ScreenRay(0.0f, 0.0f);
    t.cornerRays[1] = ScreenRay(0.0f, 480.0f);
    t.cornerRays[2] = ScreenRay(640.0f, 0.0f);
    t.cornerRays[3] = ScreenRay(640.0f, 480.0f);
    const Vec3f* r = t.cornerRays;
    t.viewNormals[kTop] = NormalizedCross(r[0], r[2]);
    t.viewNormals[kBottom] = NormalizedCross(r[3], r[1]);
    t.viewNormals[kRight] = NormalizedCross(r[2], r[3]);
    t.viewNormals[kLeft] = NormalizedCross(r[1], r[0]);
    t.viewNormals[kNear] = {0.0f, 0.0f, -1.0f};
    return t;
}

// Built on first use; the object below makes that first use happen while
// the library loads.
const ViewTables& Tables() {
    static const ViewTables tables = MakeViewTables();
    return tables;
}
[[maybe_unused]] const ViewTables& tablesAtLoad = Tables();

}  // namespace

Vec3f ScreenRay(float px, float py) {
    const float a = 30.0f * kDegreesToRadians;
    const float s = static_cast<float>(SinDouble(a));
    const float c = static_cast<float>(CosDouble(a));
    const float k = -(s / c) / 240.0f;
    const float x = px - 320.0f;
    const float y = py - 240.0f;
    return {-x * k * 1000.0f, y * k * 1000.0f, 1000.0f};
}

const Vec3f* CornerRays() { return Tables().cornerRays; }
const Vec3f* ViewNormals() { return Tables().viewNormals; }

int32_t CheckCulling(int32_t id, Vec3f camera, float yaw, float pitch) {
    const RigitBody* body = FindBody(id);
    if (!body) return 0;

    const float turnY = yaw * kDegreesToRadians + 3.141592f + 1.570796f;
    const float turnX = -(pitch * kDegreesToRadians);
    const Mat4 m = MatrixMultiply(RotationX(turnX), RotationY(turnY));

    const Vec3f d = body->position - camera;
    static constexpr Plane kOrder[5] = {kNear, kRight, kLeft, kBottom, kTop};
    for (Plane p : kOrder) {
        const Vec3f n = TransformPoint(Tables().viewNormals[p], m);
        const float s = Dot(n, d);
        if (body->radius < s) return 1;  // wholly on the outer side
    }
    return 0;
}

int32_t CheckBsphere(Vec3f centre, double sphereRadius) {
    for (const RigitNode* node = world.head; node; node = node->next) {
        const RigitBody& body = node->body;
        if (&body == world.playerBody || IsImmovable(body)) continue;
        const double r = sphereRadius + static_cast<double>(body.radius);
        const double dx = static_cast<double>(centre.x) - static_cast<double>(body.position.x);
        const double dy = static_cast<double>(centre.y) - static_cast<double>(body.position.y);
        const double dz = static_cast<double>(centre.z) - static_cast<double>(body.position.z);
        const double distanceSquared = dx * dx + dy * dy + dz * dz;
        if (r * r > distanceSquared) return 1;  // touching spheres do not count
    }
    return 0;
}

}  // namespace tb
