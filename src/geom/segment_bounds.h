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
#pragma once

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
// The box grown to hold p as well.
void AddToBox(PointBox& box, Vec3f p);
// The ball of the segment p0-p1 for triangles with corners in the box.
SegmentBall BallOfSegment(Vec3f p0, Vec3f p1, const PointBox& box);
// False only when no triangle with its corners in the box can be crossed.
bool BallMayMeetBox(const SegmentBall& ball, const PointBox& box);
// False only when this triangle, with its corners in the ball's box,
// cannot be crossed.
bool BallMayMeetTriangle(const SegmentBall& ball, Vec3f v0, Vec3f v1, Vec3f v2);

}  // namespace tb
