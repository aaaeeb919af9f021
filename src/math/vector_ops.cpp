#include "math/vector_ops.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tb {

Vec3f Normalize(Vec3f v) {
    float length = std::sqrt(LengthSquared(v));
    return {v.x / length, v.y / length, v.z / length};
}

Vec3f NormalizeOrZero(Vec3f v) {
    float length = std::sqrt(LengthSquared(v));
    // A zero length is its own factor, so a zero vector stays zero.
    float factor = length > 0 ? 1.0f / length : length;
    return {v.x * factor, v.y * factor, v.z * factor};
}

Vec3f NormalizedCross(Vec3f a, Vec3f b) { return NormalizeOrZero(Cross(a, b)); }

float FastRootOfSquare(float s) {
    int32_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    // Arithmetic shift of the signed pattern; the subtraction is done on
    // unsigned values so that no pattern can overflow.
    uint32_t guessBits = 0x5F3759DFu - static_cast<uint32_t>(bits >> 1);
    float y;
    std::memcpy(&y, &guessBits, sizeof y);
    float h = 0.5f * s;
    y = y * (1.5f - h * y * y);
    return s * y;
}

float FastDistance(Vec3f a, Vec3f b) {
    Vec3f d = b - a;
    return FastRootOfSquare(LengthSquared(d));
}

float Length(Vec3f v) { return std::sqrt(LengthSquared(v)); }

}  // namespace tb
