// STUB: replaced by the module's implementation.
#include "interact/player.h"

namespace tb {
void SetPlayer(int32_t) {}
void EnlargeTetra(RigitBody&, float) {}
void PlayerPhase() {}
}  // namespace tb
