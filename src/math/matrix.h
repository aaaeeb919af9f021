// Row-vector 4x4 matrices and rotations on 32-bit floats. Rotations take
// their sine and cosine from the portable double routines.
#pragma once

#include "math/vec3.h"

namespace tb {

Mat4 IdentityMatrix();
// Identity with t in the translation row.
Mat4 TranslationMatrix(Vec3f t);
// Identity with s in place of the first three diagonal ones.
Mat4 ScalingMatrix(float s);
// p * M as a point (w = 1); elements 3, 7, 11, 15 are not read.
Vec3f TransformPoint(Vec3f p, const Mat4& m);
// A * B: transforming by the product applies A first.
Mat4 MatrixMultiply(const Mat4& a, const Mat4& b);
// Turn by angle (radians) about the axis through the origin; closed form.
Mat4 RotationAxis(Vec3f axis, float angle);
Mat4 RotationX(float angle);
Mat4 RotationY(float angle);

}  // namespace tb
