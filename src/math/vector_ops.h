// Normalisation, lengths and the fast distance on 32-bit floats. Inline:
// contact corrections, collision tests and the body update call them many
// times per step, and a call costs more than their few operations. Each
// is the same float sequence wherever it is inlined (no contraction, no
// reassociation, SSE2 on every x86 target).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/vec3.h"

namespace tb {

// Unit vector of v; v must not be zero.
inline Vec3f Normalize(Vec3f v) {
    float length = std::sqrt(LengthSquared(v));
    return {v.x / length, v.y / length, v.z / length};
}

// Unit vector of v, or (0, 0, 0) for a zero v.
inline Vec3f NormalizeOrZero(Vec3f v) {
    float length = std::sqrt(LengthSquared(v));
    // A zero length is its own factor, so a zero vector stays zero.
    float factor = length > 0 ? 1.0f / length : length;
    return {v.x * factor, v.y * factor, v.z * factor};
}

// NormalizeOrZero(a x b); a is the left factor.
inline Vec3f NormalizedCross(Vec3f a, Vec3f b) { return NormalizeOrZero(Cross(a, b)); }

// s * (fast inverse square root of s): the same reading as FastDistance
// for a squared length s that the caller has already rounded.
inline float FastRootOfSquare(float s) {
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

// Distance by the fast inverse square root with one Newton step; reads
// up to about 0.18 % short.
inline float FastDistance(Vec3f a, Vec3f b) {
    Vec3f d = b - a;
    return FastRootOfSquare(LengthSquared(d));
}

// Exact length (true square root of the rounded squared length).
inline float Length(Vec3f v) { return std::sqrt(LengthSquared(v)); }

}  // namespace tb
