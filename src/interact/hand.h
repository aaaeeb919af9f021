// The hand: pick, drag and carry bodies along a ray the host steers.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

// Stores the host's hand settings (TB_SetRigitHand).
void SetHand(Vec3f origin, float yaw, float pitch, float turn, float tilt, int32_t mode,
             int32_t signKeep, int32_t viewTurn);
// Held body id and distance, or -1 and 0 (TB_GetRigitHand).
void GetHand(int32_t* id, double* distance);
Vec3f HandPointFromAngles();
// First phase of every step.
void HandPhase();

}  // namespace tb
