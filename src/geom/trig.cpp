// STUB: replaced by the module's implementation.
#include "geom/trig.h"

namespace tb {
double SinDouble(double) { return 0; }
double CosDouble(double) { return 1; }
}  // namespace tb
