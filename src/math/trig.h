// Sine and cosine in double precision, computed by the library itself so
// that every build (any compiler, any C runtime) gets the same bits.
#pragma once

namespace tb {

double SinDouble(double x);
double CosDouble(double x);

// Degrees to radians with the library's factor 0.017453 (not pi/180).
constexpr float kDegreesToRadians = 0.017453f;

}  // namespace tb
