// Polygon output: a body's triangles as ready-made vertices for drawing.
#pragma once

#include <cstdint>

#include "tumbrel/tumbrel.h"

namespace tb {

using DrawVertex = TB_DrawVertex;
static_assert(sizeof(DrawVertex) == 48, "DrawVertex is 48 bytes");

constexpr int32_t kPolyBufferVertices = 1000;

// Fills the drawing buffer with the body's triangles and returns it.
DrawVertex* GetRigitPoly(int32_t id);

}  // namespace tb
