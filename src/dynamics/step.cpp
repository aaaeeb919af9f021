// STUB: replaced by the module's implementation.
#include "dynamics/step.h"

namespace tb {
bool PairPassesStepFilter(const RigitBody&, const RigitBody&) { return false; }
void SimulationStep() {}
}  // namespace tb
