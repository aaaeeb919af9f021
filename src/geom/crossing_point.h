// The end of the segment-triangle test, shared by the scalar test and the
// lanes of triangle corners: from three weights that passed the sign and
// size tests, the point where the line meets the triangle and whether it
// lies on the segment.
#pragma once

#include "geom/triangle_corners.h"
#include "math/vec3.h"

namespace tb {

// a0, a1, a2 are the corners minus p0; *x receives the point.
inline bool CrossingPastTests(Vec3f p0, Vec3f p1, Vec3f a0, Vec3f a1, Vec3f a2, float w0, float w1,
                              float w2, Vec3f* x) {
    float f = 1.0f / (w0 + w1 + w2);
    Vec3f hit = p0 + (w0 * f) * a0 + (w1 * f) * a1 + (w2 * f) * a2;
    *x = hit;
    return Dot(p1 - hit, p0 - hit) <= 0;
}

// The rest of SegmentCrossesTriangle for triangle t of the lanes, from
// the weights the lanes computed with its operations: a lane kept has
// passed its sign and size tests already.
inline bool LaneCrosses(const TriangleCorners& c, int32_t t, Vec3f s, Vec3f e, float w0, float w1, float w2,
                        Vec3f* x) {
    return CrossingPastTests(s, e, CornerOf(c, t, 0) - s, CornerOf(c, t, 1) - s, CornerOf(c, t, 2) - s,
                             w0, w1, w2, x);
}

}  // namespace tb
