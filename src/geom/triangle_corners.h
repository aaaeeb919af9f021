// A mesh's triangle corners laid out for testing four triangles at once:
// nine rows (x, y, z of corner 0, 1, 2), one column per triangle, padded
// to a multiple of four columns. Gathered from the world positions of the
// body's vertex records, so it must be gathered again whenever they change.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

constexpr int32_t kCornerLanes = 4;
// Meshes with more triangles are not gathered (they keep their own loop).
constexpr int32_t kMaxCornerTriangles = 64;

struct alignas(16) TriangleCorners {
    float rows[9][kMaxCornerTriangles];
    int32_t count = 0;  // triangles gathered
};

// True when the body's mesh fits.
inline bool FitsCorners(const RigitBody& body) { return body.triangleCount <= kMaxCornerTriangles; }
// Gathers the corners of every triangle (the body's mesh must fit); the
// padding columns hold zeros.
void GatherCorners(const RigitBody& body, TriangleCorners& out);
// Corner k (0, 1, 2) of triangle t.
inline Vec3f CornerOf(const TriangleCorners& c, int32_t t, int k) {
    return {c.rows[3 * k][t], c.rows[3 * k + 1][t], c.rows[3 * k + 2][t]};
}

// Bit i set: triangle first + i may be crossed by the segment p0-p1. A
// clear bit means SegmentCrossesTriangle would return false for it: the
// weights are computed lane by lane with exactly its operations, in its
// order, and the bit is cleared only on its rejections before the point
// is computed (weights of both signs, or all three tiny). Bits past
// `count` are clear. `first` is a multiple of four.
uint32_t LanesThatMayCross(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1);
// The same with plain float arithmetic, one lane after another: the path
// of targets without SSE2, and the reference the vector path is tested
// against.
uint32_t LanesThatMayCrossPlain(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1);
// The three weights of each of the four lanes, as LanesThatMayCross
// computes them (w[k][lane]); for tests.
void LaneWeights(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, float w[3][4]);
// Whether LanesThatMayCross uses SSE2 on this target.
bool LanesUseSse2();

}  // namespace tb
