// The player body: enlarged tetrahedron, pulled back to its chosen
// orientation every step.
#pragma once

#include <cstdint>

#include "world/body.h"

namespace tb {

// TB_SetRigitPlayer.
void SetPlayer(int32_t id);
void EnlargeTetra(RigitBody& body, float factor);
// Last phase of every step.
void PlayerPhase();

}  // namespace tb
