// Body geometry on 32-bit floats: the body's local-to-world mapping and
// the segment, sphere, triangle and mesh tests shared by the collision,
// the hand and the view. Pure functions; nothing here allocates. The
// plain math it builds on (normalisation, the fast root, matrices) comes
// along with this header.
#pragma once

#include <cstdint>

#include "geom/segment_bounds.h"
#include "geom/triangle_corners.h"
#include "math/matrix.h"
#include "math/vec3.h"
#include "math/vector_ops.h"
#include "world/body.h"

namespace tb {

struct RigitBody;

// position + ((l.x*axisX + l.y*axisY) + l.z*axisZ). Inline: the body
// update and the vertex refresh call it for every vertex.
inline Vec3f BodyToWorld(const RigitBody& body, Vec3f l) {
    return body.position + ((l.x * body.axisX + l.y * body.axisY) + l.z * body.axisZ);
}

// ((w - position) . axisX, (w - position) . axisY, (w - position) . axisZ):
// the inverse of BodyToWorld for a body with orthonormal axes.
inline Vec3f WorldToBody(const RigitBody& body, Vec3f w) {
    const Vec3f d = w - body.position;
    return {Dot(d, body.axisX), Dot(d, body.axisY), Dot(d, body.axisZ)};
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
// A body's mesh as the contact phases query it, segment after segment:
// the box of its vertex records and, for a small mesh, its triangle
// corners in lanes, each made on first use. Prepared again whenever the
// body's records change.
struct MeshQuery {
    RigitBody* body = nullptr;
    bool lanes = false;       // fast loops: corners in lanes
    bool ready = false;       // box (and corners) taken from the body
    PointBox box{};
    bool boxPays = false;     // a large mesh, or one thin along its own axes: box taken
    // False: the caller reads only the points, and a small mesh's search
    // may leave the normal zero. Kept by PrepareMeshQuery.
    bool normals = true;
    TriangleCorners corners;
};
void PrepareMeshQuery(RigitBody& body, MeshQuery& query);
// The same as SegmentCrossesMesh(body, s, e): the mesh is passed over
// when the segment's ball misses the box, else its triangles are tested
// four at a time (those of a large mesh also against the ball) and the
// ones that may be crossed run the triangle test in their order. A small
// mesh whose box is as thick as its sphere on every axis (a cube) skips
// the box test: the sphere tests before it leave it almost nothing to
// reject.
MeshCrossing SegmentCrossesMesh(Vec3f s, Vec3f e, MeshQuery& query);
// Meshes with at least this many triangles are searched with bounds.
constexpr int32_t kBoundedTriangles = 24;
bool UsesBounds(const RigitBody& body);

}  // namespace tb
