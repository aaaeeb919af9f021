/*
 * Searches the world list for the nearest mesh crossing, putting each body through the skip flags
 * and the bounding sphere before its triangles are tested.
 */
#include "interact/nearest_crossing.h"

#include "geom/geometry.h"
#include "world/world.h"

namespace tb {

namespace {

// The flags combine as bits: skip 5 leaves out immovable and sleeping bodies, 0 leaves out none.
bool Skipped(const RigitBody& body, uint32_t skip) {
    if ((skip & kSkipImmovable) && IsImmovable(body)) return true;
    if ((skip & kSkipPlayer) && &body == world.playerBody) return true;
    if ((skip & kSkipAsleep) && IsAsleep(body)) return true;
    return false;
}

}  // namespace

SegmentHit NearestCrossing(Vec3f start, Vec3f& end, float best, uint32_t skip) {
    SegmentHit result;
    for (RigitNode* node = world.head; node; node = node->next) {
        RigitBody& body = node->body;
        if (Skipped(body, skip)) continue;
        if (!SegmentTouchesSphere(start, end, body.position, body.radius)) continue;
        const MeshCrossing crossing = SegmentCrossesMesh(body, start, end);
        if (crossing.count < 1) continue;
        const float d = FastDistance(crossing.hit1, start);
        if (d < best) {
            best = d;
            // This writes the caller's variable, which keeps its original value when no crossing
            // beats best.
            end = crossing.hit1;
            result.body = &body;
            result.point = crossing.hit1;
            result.distance = d;
        }
    }
    return result;
}

}  // namespace tb
