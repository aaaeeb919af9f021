// STUB: replaced by the module's implementation.
#include "view/poly.h"

namespace tb {
DrawVertex* GetRigitPoly(int32_t) { static DrawVertex buffer[kPolyBufferVertices]; return buffer; }
}  // namespace tb
