// STUB: replaced by the module's implementation.
#include "geom/geometry.h"

namespace tb {
Vec3f Normalize(Vec3f v) { return v; }
Vec3f NormalizeOrZero(Vec3f v) { return v; }
Vec3f NormalizedCross(Vec3f a, Vec3f b) { return Cross(a, b); }
float FastDistance(Vec3f, Vec3f) { return 0; }
float FastRootOfSquare(float) { return 0; }
float Length(Vec3f) { return 0; }
Mat4 IdentityMatrix() { return Mat4{}; }
Mat4 TranslationMatrix(Vec3f) { return Mat4{}; }
Mat4 ScalingMatrix(float) { return Mat4{}; }
Vec3f TransformPoint(Vec3f p, const Mat4&) { return p; }
Mat4 MatrixMultiply(const Mat4& a, const Mat4&) { return a; }
Mat4 RotationAxis(Vec3f, float) { return Mat4{}; }
Mat4 RotationX(float) { return Mat4{}; }
Mat4 RotationY(float) { return Mat4{}; }
Vec3f BodyToWorld(const RigitBody&, Vec3f l) { return l; }
bool SegmentTouchesSphere(Vec3f, Vec3f, Vec3f, float) { return false; }
bool SegmentCrossesTriangle(Vec3f, Vec3f, Vec3f, Vec3f, Vec3f, Vec3f*) { return false; }
Vec3f TriangleNormal(Vec3f, Vec3f, Vec3f) { return {}; }
Vec3f FaceNormal(Vec3f, Vec3f, Vec3f) { return {}; }
MeshCrossing SegmentCrossesMesh(const RigitBody&, Vec3f, Vec3f) { return {}; }
}  // namespace tb
