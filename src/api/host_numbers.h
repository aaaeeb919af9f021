// What the exports make of the host's doubles before they reach a body.
// Ordinary values pass unchanged (only rounded to float); a value that is
// not a number, infinite, or too large for a float makes the call change
// nothing; finite values outside the range in which the simulation stays
// bounded are clamped to that range.
#pragma once

#include "math/vec3.h"

namespace tb {

// Largest gravity and velocity change per step, per component: farther
// than the walls are apart (8000), so no meaningful motion is cut, yet
// small enough that positions stay many orders of magnitude inside the
// float range where squared distances no longer fit.
constexpr float kLargestStepDisplacement = 10000.0f;
// Friction f leaves (1 - f) of a contact's sliding; beyond 0 ... 2 that
// share exceeds 1 in size and the sliding grows from step to step.
constexpr float kLargestFriction = 2.0f;
// Damping is the share of the last displacement a particle keeps; above 1
// velocities grow from step to step, below 0 it has no meaning.
constexpr float kLargestDamping = 1.0f;

// The double rounded to float in *out; false when the result is NaN or
// infinite (the double was, or it lies beyond the float range).
bool ToFiniteFloat(double value, float* out);
bool ToFiniteVec3f(double x, double y, double z, Vec3f* out);

// Negative masses would give contact and joint shares outside 0 ... 1.
float SafeMass(float mass);
float SafeFriction(float friction);
float SafeGravity(float gravity);
float SafeDamping(float damping);
Vec3f SafeVelocityChange(Vec3f delta);

}  // namespace tb
