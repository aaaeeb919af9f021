// Triangulating one face of any corner count in its own plane.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "convert/point3.h"

namespace tb::convert {

// The most corners a face may have; larger faces are dropped.
constexpr int32_t kMaxFaceCorners = 256;

// Ear clipping of the polygon corners[0..n) (positions in order) after
// projecting it onto the coordinate plane its normal (Newell's) is most
// aligned with. Each triangle lists positions of corners in the face's
// own order, so it keeps the face's winding. Zero-area ears are left out.
// False when the polygon has no area or no ear can be found (it crosses
// itself) or the budget runs out; triangles is then empty.
// *budget counts the point-in-triangle tests left for the whole
// conversion (the worst polygons need n^3 / 3); a face that would exceed
// it is not triangulated.
bool TriangulatePolygon(const std::vector<Point3>& corners,
                        std::vector<std::array<int32_t, 3>>& triangles, int64_t* budget);

}  // namespace tb::convert
