/*
 * Wraps the library's exported queries in the viewer's own types for display and picking. Only the
 * floor test is worked out here, since it needs no body.
 */
#include "world_query.h"

#include <cmath>

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace view {

namespace {

constexpr double kFloorY = 0.1;
// Farther than anything in the world (the walls stand at 4000).
constexpr double kRayReach = 1000000.0;

}  // namespace

std::vector<int> LiveIds() {
    // The first call, without a buffer, only asks for the count; the second fills the ids, and the
    // smaller of the two sizes is kept.
    std::vector<int> ids(static_cast<size_t>(TBX_GetRigitIds(nullptr, 0)));
    if (ids.empty()) return ids;
    const int count = TBX_GetRigitIds(ids.data(), static_cast<int>(ids.size()));
    ids.resize(static_cast<size_t>(count) < ids.size() ? static_cast<size_t>(count) : ids.size());
    return ids;
}

int BodyFlag(int id) { return TBX_GetRigitFlag(id); }

int PlayerId() { return TBX_GetRigitPlayer(); }

bool GravityOn() { return TBX_GetGravitySwitch() != 0; }

RayHit BodyUnderRay(V3 origin, V3 direction) {
    RayHit best;
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    double point[3];
    if (TBX_RayCast(o, d, kRayReach, 0, &best.id, &best.distance, point) != 1) {
        // The call was given pointers into best, so a miss resets it to id -1.
        best = RayHit{};
        return best;
    }
    best.point = {point[0], point[1], point[2]};
    return best;
}

bool FloorUnderRay(V3 origin, V3 direction, V3& point) {
    // Level, rising and NaN directions all fail this negated test, which also keeps the division
    // below away from zero.
    if (!(direction.y < -1e-9)) return false;
    // From y 10.1 with direction y -0.5, t is -10 / -0.5 = 20. An origin on or below the floor
    // gives t <= 0 and leaves point untouched.
    double t = (kFloorY - origin.y) / direction.y;
    if (!(t > 0)) return false;
    point = origin + direction * t;
    return true;
}

}  // namespace view
