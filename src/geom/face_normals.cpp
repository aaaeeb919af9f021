/*
 * Computes four face normals per call, in vector lanes where the build has them and the reference
 * loops are off, otherwise one by one. The lane path regroups the corners by component, takes both
 * edges from v1, and scatters the results back to one vector per triangle.
 */
#include "geom/face_normals.h"

#include "geom/geometry.h"
#include "math/reference_loops.h"
#include "math/vec3_lanes.h"

namespace tb {

void FaceNormalsOfFourPlain(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]) {
    // Writes each normal before reading the next triangle, so normals must not overlap the
    // corners; the lane form loads everything first.
    for (int k = 0; k < 4; ++k) normals[k] = FaceNormal(v0[k], v1[k], v2[k]);
}

#ifdef TUMBREL_VEC3_LANES

namespace {

// Component c of the four points, lane k holding point k.
inline __m128 Component(const Vec3f p[4], float Vec3f::*c) {
    return _mm_setr_ps(p[0].*c, p[1].*c, p[2].*c, p[3].*c);
}

// NormalizedCross(v2 - v1, v0 - v1) lane by lane.
void FaceNormalsOfFourLanes(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]) {
    const __m128 x1 = Component(v1, &Vec3f::x);
    const __m128 y1 = Component(v1, &Vec3f::y);
    const __m128 z1 = Component(v1, &Vec3f::z);
    const FourVectors a = {_mm_sub_ps(Component(v2, &Vec3f::x), x1), _mm_sub_ps(Component(v2, &Vec3f::y), y1),
                           _mm_sub_ps(Component(v2, &Vec3f::z), z1)};
    const FourVectors b = {_mm_sub_ps(Component(v0, &Vec3f::x), x1), _mm_sub_ps(Component(v0, &Vec3f::y), y1),
                           _mm_sub_ps(Component(v0, &Vec3f::z), z1)};
    // The order of a and b sets the sign: v1 at the origin, v2 on +x and v0 on +y give +z, swapped
    // they give -z.
    const FourVectors n = NormalizedCrossOfFour(a, b);
    float x[4], y[4], z[4];
    _mm_storeu_ps(x, n.x);
    _mm_storeu_ps(y, n.y);
    _mm_storeu_ps(z, n.z);
    for (int k = 0; k < 4; ++k) normals[k] = {x[k], y[k], z[k]};
}

}  // namespace

#endif

void FaceNormalsOfFour(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]) {
#ifdef TUMBREL_VEC3_LANES
    if (!ReferenceLoops()) return FaceNormalsOfFourLanes(v0, v1, v2, normals);
#endif
    FaceNormalsOfFourPlain(v0, v1, v2, normals);
}

}  // namespace tb
