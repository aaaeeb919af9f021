// A model object from a triangle mesh in memory, as the model reader
// would make it from a file holding the same points and triangles.
#pragma once

#include <cstdint>

#include "model/model_file.h"

namespace tb {

// points: 3 * pointCount floats x, y, z in the model file's coordinates
// (z is negated, as the reader negates it); triangles: 3 * triangleCount
// corner indices, each one face of three corners without texture
// coordinates. Normals and sharp edges follow as the reader computes
// them. False with *diag filled (object 0, line 0) when a point is not a
// finite number or lies farther than 1000000 out, or an index lies outside
// the points. Counts must be at least 1.
bool ModelObjectFromMesh(const float* points, int32_t pointCount, const int32_t* triangles,
                         int32_t triangleCount, ModelObject& out, ModelDiagnostic* diag);

}  // namespace tb
