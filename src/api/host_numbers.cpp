#include "api/host_numbers.h"

#include <cmath>
#include <limits>

namespace tb {

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

bool ToFiniteFloat(double value, float* out) {
    // Checked on the double: beyond the float range the conversion would
    // give infinity.
    // (Two comparisons rather than fabs: on 32-bit x86 the compiler would
    // take fabs of a stack argument in x87.)
    const double largest = std::numeric_limits<float>::max();
    if (!std::isfinite(value) || value > largest || value < -largest) return false;
    *out = static_cast<float>(value);
    return true;
}

bool ToFiniteVec3f(double x, double y, double z, Vec3f* out) {
    Vec3f v;
    if (!ToFiniteFloat(x, &v.x) || !ToFiniteFloat(y, &v.y) || !ToFiniteFloat(z, &v.z)) return false;
    *out = v;
    return true;
}

float SafeMass(float mass) { return mass < 0.0f ? 0.0f : mass; }

float SafeFriction(float friction) { return Clamp(friction, 0.0f, kLargestFriction); }

float SafeGravity(float gravity) {
    return Clamp(gravity, -kLargestStepDisplacement, kLargestStepDisplacement);
}

float SafeDamping(float damping) { return Clamp(damping, 0.0f, kLargestDamping); }

Vec3f SafeVelocityChange(Vec3f delta) {
    const float k = kLargestStepDisplacement;
    return {Clamp(delta.x, -k, k), Clamp(delta.y, -k, k), Clamp(delta.z, -k, k)};
}

}  // namespace tb
