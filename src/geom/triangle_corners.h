// A mesh's triangle corners laid out for testing four triangles at once:
// nine rows (x, y, z of corner 0, 1, 2), one column per triangle, padded
// to a multiple of four columns with zeros. Gathered from the world
// positions of the body's vertex records and kept on the body until they
// are written again.
#pragma once

#include <cstdint>
#include <vector>

#include "geom/segment_bounds.h"
#include "math/vec3.h"
#include "world/body.h"

namespace tb {

constexpr int32_t kCornerLanes = 4;
// Meshes with more triangles keep their own loop.
constexpr int32_t kMaxCornerTriangles = 64;

struct TriangleCorners {
    const float* rows = nullptr;  // row r starts at rows + r * stride
    int32_t stride = 0;           // columns per row, a multiple of four
    int32_t count = 0;            // triangles
};

inline bool FitsCorners(const RigitBody& body) { return body.triangleCount <= kMaxCornerTriangles; }
// Nine rows for `count` triangles from corner positions (3 per triangle)
// into storage; the view points into it.
TriangleCorners LayOutCorners(const Vec3f* corners, int32_t count, std::vector<float>& storage);
// The body's corners and, when box is given, the box of its vertex
// records, each gathered again only when the records were written since
// it was last gathered.
TriangleCorners CornersOfBody(RigitBody& body, PointBox* box);
// Whether the mesh is thinner than its sphere's radius along one of its
// own axes (from the records' local positions, taken when the body's
// corner store is made). A box-shaped mesh that is not (a cube) is as
// thick as its sphere along every world axis too, however it turns, so a
// test of its world box would reject almost nothing the sphere tests have
// not; for other shapes it is a guess. Only a choice of work.
bool ThinAlongItsAxes(RigitBody& body);
// Corner k (0, 1, 2) of triangle t.
inline Vec3f CornerOf(const TriangleCorners& c, int32_t t, int k) {
    const float* row = c.rows + 3 * k * c.stride + t;
    return {row[0], row[c.stride], row[2 * c.stride]};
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
// LanesThatMayCross for every group of the mesh at once (at most 64
// triangles): bit t for triangle t. When weights is given (3 rows of
// c.stride floats) it receives every triangle's three weights, w0 w1 w2
// as the scalar test computes them.
uint64_t TrianglesThatMayCross(const TriangleCorners& c, Vec3f p0, Vec3f p1, float* weights = nullptr);
uint64_t TrianglesThatMayCrossPlain(const TriangleCorners& c, Vec3f p0, Vec3f p1,
                                    float* weights = nullptr);
// The first two triangles of the lanes, in their order, that the segment
// p0-p1 crosses (SegmentCrossesTriangle true), with their points: the
// lanes reject the triangles the scalar test would reject on its weights,
// the rest finish with its operations. The lanes weigh and finish four
// triangles at a time, every group without a branch on what it found,
// and read the first two crossings from the mask at the end. The plain
// form weighs every triangle with TrianglesThatMayCrossPlain and finishes
// the kept ones one by one (targets without SSE2, and the tests).
struct LaneCrossings {
    int count;         // 0, 1 or 2
    int32_t index[2];  // triangles, in their order
    Vec3f point[2];
};
LaneCrossings FirstCrossingsInLanes(const TriangleCorners& c, Vec3f p0, Vec3f p1);
LaneCrossings FirstCrossingsInLanesPlain(const TriangleCorners& c, Vec3f p0, Vec3f p1);
// Where the eight-lane paths are taken (geom/wide_lanes.h) the search
// weighs eight triangles at a time, each lane with the four-lane search's
// operations, so with the same crossings.
// LanesThatMayCross, with also the lanes cleared whose triangle the
// segment's ball cannot meet (BallMayMeetTriangle, computed lane by lane
// with its operations): for large meshes, whose triangles mostly lie far
// from the segment. When some lane is kept and weights is given (3 rows
// of 4 floats), it receives the four lanes' weights.
uint32_t LanesThatMayCrossInBall(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1,
                                 const SegmentBall& ball, float* weights = nullptr);
uint32_t LanesThatMayCrossInBallPlain(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1,
                                      const SegmentBall& ball, float* weights = nullptr);
// The three weights of each of the four lanes, as LanesThatMayCross
// computes them (w[k][lane]); for tests.
void LaneWeights(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, float w[3][4]);
// Whether LanesThatMayCross uses SSE2 on this target.
bool LanesUseSse2();

}  // namespace tb
