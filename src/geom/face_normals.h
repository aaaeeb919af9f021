// The flat normals of a body's triangles for drawing, four at a time: lane
// k of the vector code computes triangle k's FaceNormal with the same
// operations in the same order, so every normal has the same bits as
// FaceNormal's. Other targets, and the reference loops, call FaceNormal.
#pragma once

#include "math/vec3.h"

namespace tb {

// normals[k] = FaceNormal(v0[k], v1[k], v2[k]) for k = 0 to 3.
void FaceNormalsOfFour(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]);

// The same, one triangle after another.
void FaceNormalsOfFourPlain(const Vec3f v0[4], const Vec3f v1[4], const Vec3f v2[4], Vec3f normals[4]);

}  // namespace tb
