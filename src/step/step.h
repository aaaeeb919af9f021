// The simulation step: hand, bodies with their pair contacts, joints,
// player.
#pragma once

#include "world/body.h"

namespace tb {

// The step's own pair filter: true when the ordered pair is collided.
bool PairPassesStepFilter(const RigitBody& a, const RigitBody& b);
// One step of the whole world (TB_Oparation).
void SimulationStep();
// The bodies' turns on one thread over the world's pair grid.
void BodiesNearPairs();

}  // namespace tb
