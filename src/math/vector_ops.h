// Normalisation, lengths and the fast distance on 32-bit floats.
#pragma once

#include "math/vec3.h"

namespace tb {

// Unit vector of v; v must not be zero.
Vec3f Normalize(Vec3f v);
// Unit vector of v, or (0, 0, 0) for a zero v.
Vec3f NormalizeOrZero(Vec3f v);
// NormalizeOrZero(a x b); a is the left factor.
Vec3f NormalizedCross(Vec3f a, Vec3f b);
// Distance by the fast inverse square root with one Newton step; reads
// up to about 0.18 % short.
float FastDistance(Vec3f a, Vec3f b);
// s * (fast inverse square root of s): the same reading as FastDistance
// for a squared length s that the caller has already rounded.
float FastRootOfSquare(float s);
// Exact length (true square root of the rounded squared length).
float Length(Vec3f v);

}  // namespace tb
