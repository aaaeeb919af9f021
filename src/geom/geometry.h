// Geometry primitives on 32-bit floats: normalisation, the fast distance,
// matrices and rotations, and the segment tests shared by the collision
// and the hand. Pure functions; nothing here allocates.
#pragma once

#include <cstdint>

#include "geom/segment_bounds.h"
#include "geom/vec3.h"
#include "world/body.h"

namespace tb {

struct RigitBody;

// Unit vector of v; v must not be zero.
Vec3f Normalize(Vec3f v);
// Unit vector of v, or (0, 0, 0) for a zero v.
Vec3f NormalizeOrZero(Vec3f v);
// NormalizeOrZero(a x b); a is the left factor.
Vec3f NormalizedCross(Vec3f a, Vec3f b);
// Distance by the fast inverse square root with one Newton step; reads
// up to about 0.18 % short.
float FastDistance(Vec3f a, Vec3f b);
// s * (fast inverse square root of s): the same reading as FastDistance
// for a squared length s that the caller has already rounded.
float FastRootOfSquare(float s);
// Exact length (true square root of the rounded squared length).
float Length(Vec3f v);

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

// position + ((l.x*axisX + l.y*axisY) + l.z*axisZ). Inline: the body
// update and the vertex refresh call it for every vertex.
inline Vec3f BodyToWorld(const RigitBody& body, Vec3f l) {
    return body.position + ((l.x * body.axisX + l.y * body.axisY) + l.z * body.axisZ);
}

// True when the segment p0-p1 reaches into the sphere (c, r).
bool SegmentTouchesSphere(Vec3f p0, Vec3f p1, Vec3f c, float r);
// True when the segment crosses the triangle; *x receives the point where
// the line meets the triangle whenever it is computed (also on false).
bool SegmentCrossesTriangle(Vec3f p0, Vec3f p1, Vec3f v0, Vec3f v1, Vec3f v2, Vec3f* x);
// NormalizedCross(v1 - v0, v2 - v0): the normal the collision uses.
Vec3f TriangleNormal(Vec3f v0, Vec3f v1, Vec3f v2);
// NormalizedCross(v2 - v1, v0 - v1): the face normal of the model reader
// and of the drawing output. Same direction as TriangleNormal, other
// rounding.
Vec3f FaceNormal(Vec3f v0, Vec3f v1, Vec3f v2);

struct MeshCrossing {
    int count;     // 0, 1 or 2
    Vec3f hit1;    // the nearer of the first two crossings to the start
    Vec3f hit2;    // valid only when count is 2
    Vec3f normal;  // TriangleNormal of hit1's triangle
};
// The segment s-e against the body's triangles (world positions of its
// vertex records), stopping at the second crossing.
MeshCrossing SegmentCrossesMesh(const RigitBody& body, Vec3f s, Vec3f e);
// The same, with the box of the body's vertex records at hand when the
// mesh is large enough for bounds to pay (BoxOfRecords): triangles that
// cannot be crossed are then skipped. Small meshes ignore the box.
MeshCrossing SegmentCrossesMesh(const RigitBody& body, Vec3f s, Vec3f e, const PointBox& box);
// Meshes with at least this many triangles are searched with bounds.
constexpr int32_t kBoundedTriangles = 24;
bool UsesBounds(const RigitBody& body);

}  // namespace tb
