// Extension calls on one body: frames for drawing, poses, velocity,
// waking and placing, and read-back of what the classic setters set. Unknown ids and NULL pointers change nothing and
// give zeros (the identity for a frame).
#include <cmath>

#include "api/host_numbers.h"
#include "dynamics/place_body.h"
#include "geom/geometry.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

// Farther than this from the origin a placed body's squared distances
// would leave the float range; the walls stand at 4000.
constexpr double kLargestPlacement = 1000000.0;

void WriteVec3(double out[3], tb::Vec3f v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The unit quaternion (x, y, z, w) of the turn whose matrix, for row
// vectors, has the rows ax, ay, az. Worked out in double at the boundary,
// from the largest of the four candidates so no root is of a small number.
void QuaternionOfAxes(tb::Vec3f ax, tb::Vec3f ay, tb::Vec3f az, double q[4]) {
    // Column-vector matrix R = transpose of the rows: R[i][j] = row j, comp i.
    const double r00 = ax.x, r01 = ay.x, r02 = az.x;
    const double r10 = ax.y, r11 = ay.y, r12 = az.y;
    const double r20 = ax.z, r21 = ay.z, r22 = az.z;
    const double trace = r00 + r11 + r22;
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s;
        x = (r21 - r12) / s;
        y = (r02 - r20) / s;
        z = (r10 - r01) / s;
    } else if (r00 > r11 && r00 > r22) {
        const double s = std::sqrt(1.0 + r00 - r11 - r22) * 2.0;
        w = (r21 - r12) / s;
        x = 0.25 * s;
        y = (r01 + r10) / s;
        z = (r02 + r20) / s;
    } else if (r11 > r22) {
        const double s = std::sqrt(1.0 + r11 - r00 - r22) * 2.0;
        w = (r02 - r20) / s;
        x = (r01 + r10) / s;
        y = 0.25 * s;
        z = (r12 + r21) / s;
    } else {
        const double s = std::sqrt(1.0 + r22 - r00 - r11) * 2.0;
        w = (r10 - r01) / s;
        x = (r02 + r20) / s;
        y = (r12 + r21) / s;
        z = 0.25 * s;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0) || !std::isfinite(length)) {
        q[0] = 0, q[1] = 0, q[2] = 0, q[3] = 1;
        return;
    }
    // One sign for one orientation: w not negative.
    const double sign = w < 0 ? -1.0 : 1.0;
    q[0] = sign * x / length;
    q[1] = sign * y / length;
    q[2] = sign * z / length;
    q[3] = sign * w / length;
}

}  // namespace

extern "C" {

TB_API void TB_CALL TBX_GetRigitTransform(int id, float m[16]) {
    if (!m) return;
    const tb::RigitBody* body = tb::FindBody(id);
    const tb::Vec3f rows[4] = {
        body ? body->axisX : tb::Vec3f{1, 0, 0}, body ? body->axisY : tb::Vec3f{0, 1, 0},
        body ? body->axisZ : tb::Vec3f{0, 0, 1}, body ? body->position : tb::Vec3f{0, 0, 0}};
    for (int r = 0; r < 4; ++r) {
        m[4 * r + 0] = rows[r].x;
        m[4 * r + 1] = rows[r].y;
        m[4 * r + 2] = rows[r].z;
        m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

TB_API void TB_CALL TBX_GetRigitPose(int id, double position[3], double quaternion[4]) {
    const tb::RigitBody* body = tb::FindBody(id);
    if (position) WriteVec3(position, body ? body->position : tb::Vec3f{0, 0, 0});
    if (!quaternion) return;
    if (!body) {
        quaternion[0] = 0, quaternion[1] = 0, quaternion[2] = 0, quaternion[3] = 1;
        return;
    }
    QuaternionOfAxes(body->axisX, body->axisY, body->axisZ, quaternion);
}

TB_API void TB_CALL TBX_WakeRigit(int id) {
    if (tb::RigitBody* body = tb::FindBody(id)) body->restFrames = 0;
}

TB_API int TB_CALL TBX_SetRigitPose(int id, const double position[3], const double angles[3]) {
    tb::RigitBody* body = tb::FindBody(id);
    if (!body) return TBX_ERROR_UNKNOWN_ID;
    if (!position || !angles) return TBX_ERROR_ARGUMENT;
    tb::Vec3f p;
    tb::Vec3f a;
    if (!tb::ToFiniteVec3f(position[0], position[1], position[2], &p) ||
        !tb::ToFiniteVec3f(angles[0], angles[1], angles[2], &a)) {
        return TBX_ERROR_ARGUMENT;
    }
    for (double c : {position[0], position[1], position[2]}) {
        if (std::fabs(c) > kLargestPlacement) return TBX_ERROR_ARGUMENT;
    }
    tb::PlaceBody(*body, p, a);
    return TBX_OK;
}

TB_API void TB_CALL TBX_GetRigitVelocity(int id, double out[3]) {
    if (!out) return;
    const tb::RigitBody* body = tb::FindBody(id);
    if (!body) {
        WriteVec3(out, {0, 0, 0});
        return;
    }
    tb::Vec3f sum = {0, 0, 0};
    for (int k = 0; k < 4; ++k) sum += body->particles[k] - body->previous[k];
    WriteVec3(out, sum * 0.25f);
}

TB_API int TB_CALL TBX_GetRigitFlag(int id) {
    const tb::RigitBody* body = tb::FindBody(id);
    return body ? body->flag : 0;
}

TB_API void TB_CALL TBX_GetRigitMass(int id, double* mass, double* friction) {
    const tb::RigitBody* body = tb::FindBody(id);
    if (mass) *mass = body ? body->mass : 0.0f;
    if (friction) *friction = body ? body->friction : 0.0f;
}

}  // extern "C"
