// Conservative bounds for the segment tests, to skip triangles that cannot
// be crossed and spheres that cannot be reached without running the tests.
//
// When SegmentCrossesTriangle(P0, P1, V0, V1, V2) reports a crossing, its
// point X is a rounded convex combination of the corners, so it lies in
// their bounding box widened by a few roundings of the largest coordinate,
// and it passed (P1 - X) . (P0 - X) <= 0, so it lies in the ball on the
// segment as diameter widened by a few roundings of the radius. Whatever
// the rounding of the test itself (even for a segment almost in the plane
// of the triangle), a triangle whose box misses that ball cannot be
// crossed. The bounds use margins of 1e-5 (relative to the largest
// coordinate and to the radius), far above those roundings and the
// bounds' own; they are only used on finite coordinates.
//
// The ball cannot be left out: for a segment almost in the triangle's
// plane the weights are mostly rounding, and X may be any point of the
// triangle within the ball, units away from the segment's own box. A
// test of two bodies' point boxes with a small margin is no bound.
#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace tb {

struct RigitBody;

struct PointBox {
    Vec3f lo;
    Vec3f hi;
    float magnitude;  // largest absolute coordinate
    bool finite;      // false: some coordinate is not finite; no bounds
};

// The ball on a segment, ready to be held against boxes whose coordinates
// are at most `magnitude` in size.
struct SegmentBall {
    Vec3f mid;
    float limit2;  // squared radius with its margin
    float widen;   // how far a box is widened for the roundings
    bool usable;   // false: not finite; nothing may be skipped
};

// Box of the world positions of every vertex record of the body.
PointBox BoxOfRecords(const RigitBody& body);
// The same, one record after another (the reference of the tests).
PointBox BoxOfRecordsPlain(const RigitBody& body);
// The box grown to hold p as well.
void AddToBox(PointBox& box, Vec3f p);
// The ball of the segment p0-p1 for triangles with corners in the box.
SegmentBall BallOfSegment(Vec3f p0, Vec3f p1, const PointBox& box);
// False only when no triangle with its corners in the box can be crossed.
bool BallMayMeetBox(const SegmentBall& ball, const PointBox& box);
// BallMayMeetBox(BallOfSegment(p0, p1, box), box) in one call.
bool SegmentBallMayMeetBox(Vec3f p0, Vec3f p1, const PointBox& box);
// False only when this triangle, with its corners in the ball's box,
// cannot be crossed.
bool BallMayMeetTriangle(const SegmentBall& ball, Vec3f v0, Vec3f v1, Vec3f v2);

// Where each vertex record of a body lies against the sphere (c, r), per
// axis: bit k set when the record's coordinate k is below c's by more
// than the slack, bit 3 + k when above by more. When both ends of a segment
// share a bit, SegmentTouchesSphere(end, end, c, r) is false: the test's
// nearest point lies within the segment's box widened by 0.2 % of its
// length (the fast root errs by less than 0.18 %, and a squared length
// below the normal floats gives a point within 2e-19 of the start or
// none), and its distances are taken with the same error, so c lies
// within 1.002 r of that box. The slack is 1.01 r + 1 % of the L1 size of
// the records' box (no edge is longer) + 1e-5 of the largest coordinate +
// 1e-18. Not usable (every segment kept) for non-finite or huge values.
constexpr int32_t kMaxSideRecords = 64;
struct SphereSides {
    bool usable;
    uint8_t bits[kMaxSideRecords];
};
void SidesOfRecords(const RigitBody& body, Vec3f c, float r, SphereSides& out);
// False only when the segment between records i and j cannot touch the
// sphere.
inline bool SegmentMayTouchSphere(const SphereSides& sides, int32_t i, int32_t j) {
    return !sides.usable || (sides.bits[i] & sides.bits[j]) == 0;
}

}  // namespace tb
