#include "world_query.h"

#include <cmath>

#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace view {

namespace {

constexpr double kFloorY = 0.1;

V3 Corner(const TB_DrawVertex& v) { return {v.x, v.y, v.z}; }

// Distance along the ray to the triangle, or a negative number for a miss
// (both sides of the triangle count).
double CrossTriangle(V3 origin, V3 dir, V3 a, V3 b, V3 c) {
    V3 e1 = b - a, e2 = c - a;
    V3 p = Cross(dir, e2);
    double det = Dot(e1, p);
    if (std::fabs(det) < 1e-12) return -1;
    double inv = 1.0 / det;
    V3 s = origin - a;
    double u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    V3 q = Cross(s, e1);
    double v = Dot(dir, q) * inv;
    if (v < 0 || u + v > 1) return -1;
    return Dot(e2, q) * inv;
}

}  // namespace

std::vector<int> LiveIds() {
    std::vector<int> ids;
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next) ids.push_back(n->body.id);
    return ids;
}

int BodyFlag(int id) {
    const tb::RigitBody* b = tb::FindBody(id);
    return b ? b->flag : 0;
}

int PlayerId() { return tb::world.playerBody ? tb::world.playerBody->id : -1; }

bool GravityOn() { return tb::gravitySwitch; }

RayHit BodyUnderRay(V3 origin, V3 direction) {
    RayHit best;
    for (int id : LiveIds()) {
        int count = TB_GetRigitTnum(id);
        if (count <= 0) continue;
        const TB_DrawVertex* v = TB_GetRigitPoly(id);
        for (int t = 0; t < count; ++t) {
            double d = CrossTriangle(origin, direction, Corner(v[3 * t]), Corner(v[3 * t + 1]),
                                     Corner(v[3 * t + 2]));
            if (d > 0 && (best.id < 0 || d < best.distance)) {
                best.id = id;
                best.distance = d;
            }
        }
    }
    if (best.id >= 0) best.point = origin + direction * best.distance;
    return best;
}

bool FloorUnderRay(V3 origin, V3 direction, V3& point) {
    if (!(direction.y < -1e-9)) return false;
    double t = (kFloorY - origin.y) / direction.y;
    if (!(t > 0)) return false;
    point = origin + direction * t;
    return true;
}

}  // namespace view
