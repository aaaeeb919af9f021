#include "geom/face_normals.h"

#include "geom/geometry.h"
#include "math/reference_loops.h"
#include "math/vec3_lanes.h"

namespace tb {

void FaceNormalsOfFourPlain(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]) {
    for (int k = 0; k < 4; ++k) normals[k] = FaceNormal(v0[k], v1[k], v2[k]);
}

#ifdef TUMBREL_VEC3_LANES

namespace {

// Component c of the four points, lane k holding point k.
inline __m128 Component(const Vec3f p[4], float Vec3f::*c) {
    return _mm_setr_ps(p[0].*c, p[1].*c, p[2].*c, p[3].*c);
}

// NormalizeOrZero(Cross(v2 - v1, v0 - v1)) lane by lane: the cross
// product, the squares summed left to right, the root, its reciprocal (or
// the zero length itself) and the products.
void FaceNormalsOfFourLanes(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]) {
    const __m128 x1 = Component(v1, &Vec3f::x);
    const __m128 y1 = Component(v1, &Vec3f::y);
    const __m128 z1 = Component(v1, &Vec3f::z);
    const __m128 ax = _mm_sub_ps(Component(v2, &Vec3f::x), x1);
    const __m128 ay = _mm_sub_ps(Component(v2, &Vec3f::y), y1);
    const __m128 az = _mm_sub_ps(Component(v2, &Vec3f::z), z1);
    const __m128 bx = _mm_sub_ps(Component(v0, &Vec3f::x), x1);
    const __m128 by = _mm_sub_ps(Component(v0, &Vec3f::y), y1);
    const __m128 bz = _mm_sub_ps(Component(v0, &Vec3f::z), z1);
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    const __m128 squares =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
    const __m128 length = _mm_sqrt_ps(squares);
    const __m128 positive = _mm_cmpgt_ps(length, _mm_setzero_ps());
    // Lanes without a positive length divide 1 by 1 instead, so that no
    // lane divides by zero where the scalar code does not.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 divisor = _mm_or_ps(_mm_and_ps(positive, length), _mm_andnot_ps(positive, one));
    const __m128 reciprocal = _mm_div_ps(one, divisor);
    const __m128 factor = _mm_or_ps(_mm_and_ps(positive, reciprocal), _mm_andnot_ps(positive, length));
    float x[4], y[4], z[4];
    _mm_storeu_ps(x, _mm_mul_ps(cx, factor));
    _mm_storeu_ps(y, _mm_mul_ps(cy, factor));
    _mm_storeu_ps(z, _mm_mul_ps(cz, factor));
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
