// A body's edges and vertex records against a sphere, four at a time.
// Each lane runs exactly the float sequence of the scalar test
// (SegmentTouchesSphere, or the squared distance to a point) to its end;
// the scalar test's early returns become masks, so a lane's bit is the
// scalar test's answer, for every input (NaN, infinities, an edge whose
// ends coincide). The plain forms run the scalar tests one after another:
// the path of targets without SSE2 and the reference the lanes are tested
// against.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

// Bodies with more edges (or vertex records) than fit a mask keep their
// one-by-one loops.
constexpr int32_t kMaxMaskedRecords = 64;

// Bit k (k < n, n <= 4) set when SegmentTouchesSphere(p0[k], p1[k], c, r).
uint32_t SegmentsTouchSphere(const Vec3f* p0, const Vec3f* p1, int n, Vec3f c, float r);
uint32_t SegmentsTouchSpherePlain(const Vec3f* p0, const Vec3f* p1, int n, Vec3f c, float r);

// Of the body's edges j >= first (edgeCount at most kMaxMaskedRecords),
// those whose world segment touches the sphere (c, r): bit j for edge j.
// What the test takes from the edges alone (their ends, directions and
// lengths) is kept on the body until its records are written again: a
// body's edges meet many spheres between two moves.
uint64_t EdgesTouchingSphere(RigitBody& body, int32_t first, Vec3f c, float r);
uint64_t EdgesTouchingSpherePlain(const RigitBody& body, int32_t first, Vec3f c, float r);

// Of the surface vertices i >= first (vertexCount at most
// kMaxMaskedRecords), those with LengthSquared(world - c) < limit2: bit i
// for vertex i.
uint64_t VerticesNearPoint(const RigitBody& body, int32_t first, Vec3f c, float limit2);
uint64_t VerticesNearPointPlain(const RigitBody& body, int32_t first, Vec3f c, float limit2);


// Whether the lanes use SSE2 on this target.
bool SphereLanesUseSse2();

}  // namespace tb
