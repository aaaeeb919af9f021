// The host's ray cast: the hand's segment test along any segment.
#include <cmath>
#include <limits>

#include "api/host_numbers.h"
#include "geom/geometry.h"
#include "interact/nearest_crossing.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

// Nothing of the world lies this far out (the walls stand at 4000), and
// the segment's squared lengths stay inside the float range.
constexpr float kLongestRay = 1000000.0f;

void WriteMiss(int* id, double* distance, double point[3]) {
    if (id) *id = -1;
    if (distance) *distance = 0;
    if (point) point[0] = point[1] = point[2] = 0;
}

uint32_t SkipOf(int mask) {
    uint32_t skip = 0;
    if (mask & TBX_RAY_SKIP_IMMOVABLE) skip |= tb::kSkipImmovable;
    if (mask & TBX_RAY_SKIP_PLAYER) skip |= tb::kSkipPlayer;
    if (mask & TBX_RAY_SKIP_ASLEEP) skip |= tb::kSkipAsleep;
    return skip;
}

}  // namespace

extern "C" {

TB_API int TB_CALL TBX_RayCast(const double origin[3], const double direction[3],
                               double maxDistance, int mask, int* id, double* distance,
                               double point[3]) {
    WriteMiss(id, distance, point);
    if (!origin || !direction) return TBX_ERROR_ARGUMENT;
    // The direction is normalised in double, scaled by its largest
    // component first so that any finite length has a square; the segment
    // then runs in floats as the hand's does.
    const double largest = std::fmax(std::fabs(direction[0]),
                                     std::fmax(std::fabs(direction[1]), std::fabs(direction[2])));
    if (!(largest > 0.0) || !std::isfinite(largest)) return TBX_ERROR_ARGUMENT;
    const double dx = direction[0] / largest, dy = direction[1] / largest,
                 dz = direction[2] / largest;
    const double norm = std::sqrt(dx * dx + dy * dy + dz * dz);
    tb::Vec3f start;
    tb::Vec3f unit;
    float length = 0;
    if (!(norm > 0.0) || !std::isfinite(norm) ||
        !tb::ToFiniteVec3f(origin[0], origin[1], origin[2], &start) ||
        !tb::ToFiniteVec3f(dx / norm, dy / norm, dz / norm, &unit) ||
        !tb::ToFiniteFloat(maxDistance, &length) || !(length > 0.0f)) {
        return TBX_ERROR_ARGUMENT;
    }
    if (length > kLongestRay) length = kLongestRay;
    tb::Vec3f end = start + unit * length;
    const tb::SegmentHit hit =
        tb::NearestCrossing(start, end, std::numeric_limits<float>::max(), SkipOf(mask));
    if (!hit.body) return 0;
    if (id) *id = hit.body->id;
    if (distance) *distance = tb::Length(hit.point - start);
    if (point) {
        point[0] = hit.point.x;
        point[1] = hit.point.y;
        point[2] = hit.point.z;
    }
    return 1;
}

}  // extern "C"
