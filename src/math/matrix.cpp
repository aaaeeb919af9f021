/*
 * Builds 4x4 matrices that act on row vectors, so translation sits in elements 12 to 14. The
 * builders start from identity or zero and fill in what differs; MatrixMultiply chains them and
 * TransformPoint applies the result. RotationX and RotationY give the same turns as RotationAxis
 * about +X and +Y.
 */
#include "math/matrix.h"

#include "math/trig.h"
#include "math/vector_ops.h"

namespace tb {

Mat4 IdentityMatrix() {
    Mat4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

Mat4 TranslationMatrix(Vec3f t) {
    Mat4 m = IdentityMatrix();
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

Mat4 ScalingMatrix(float s) {
    Mat4 m = IdentityMatrix();
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

Vec3f TransformPoint(Vec3f p, const Mat4& m) {
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12],
            p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

// Scaling by 1.5 about x = 2 is translate by -2, scale, translate by 2: 4 goes to 2, 3, then 5.
Mat4 MatrixMultiply(const Mat4& a, const Mat4& b) {
    Mat4 c;
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            c.m[4 * r + k] = a.m[4 * r + 0] * b.m[0 + k] + a.m[4 * r + 1] * b.m[4 + k] +
                             a.m[4 * r + 2] * b.m[8 + k] + a.m[4 * r + 3] * b.m[12 + k];
        }
    }
    return c;
}

namespace {

struct SinCos {
    float s;
    float c;
};

// Sine and cosine in double precision, stored as floats.
SinCos SinCosOf(float angle) {
    return {static_cast<float>(SinDouble(angle)), static_cast<float>(CosDouble(angle))};
}

}  // namespace

// The axis is normalised first, so its length does not scale the turn. A quarter turn about +Z has
// c = 0, s = 1, k = 1, so element 1 is 1 and +X goes to +Y.
Mat4 RotationAxis(Vec3f axis, float angle) {
    Vec3f a = Normalize(axis);
    SinCos t = SinCosOf(angle);
    float c = t.c;
    float s = t.s;
    float k = 1.0f - c;
    Mat4 m{};
    m.m[0] = c + k * (a.x * a.x);
    m.m[1] = k * a.x * a.y + s * a.z;
    m.m[2] = k * a.x * a.z - s * a.y;
    m.m[4] = k * a.x * a.y - s * a.z;
    m.m[5] = c + k * (a.y * a.y);
    m.m[6] = k * a.y * a.z + s * a.x;
    m.m[8] = k * a.x * a.z + s * a.y;
    m.m[9] = k * a.y * a.z - s * a.x;
    m.m[10] = c + k * (a.z * a.z);
    m.m[15] = 1.0f;
    return m;
}

Mat4 RotationX(float angle) {
    SinCos t = SinCosOf(angle);
    Mat4 m = IdentityMatrix();
    m.m[5] = t.c;
    m.m[6] = t.s;
    m.m[9] = -t.s;
    m.m[10] = t.c;
    return m;
}

Mat4 RotationY(float angle) {
    SinCos t = SinCosOf(angle);
    Mat4 m = IdentityMatrix();
    m.m[0] = t.c;
    // The minus sits above the diagonal here, unlike in RotationX, so a positive quarter turn
    // takes +Z to +X.
    m.m[2] = -t.s;
    m.m[8] = t.s;
    m.m[10] = t.c;
    return m;
}

}  // namespace tb
