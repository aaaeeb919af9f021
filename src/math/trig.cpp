// Double-precision sine and cosine built from IEEE +, -, *, / only, so the
// bits do not depend on the compiler, the optimisation level or the C
// runtime. The argument is reduced by pi/2 with a three-part (Cody-Waite)
// constant, then the remainder (head and tail) goes through minimax
// polynomials on [-pi/4, pi/4]. Error about 1 ulp for |x| up to 823549.
#include "math/trig.h"

#include <cstdint>
#include <cstring>

namespace tb {
namespace {

uint64_t BitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Biased binary exponent.
int ExponentOf(double x) { return static_cast<int>((BitsOf(x) >> 52) & 0x7ff); }

double Abs(double x) { return x < 0 ? -x : x; }

// Minimax coefficients of sin(x) = x + S1 x^3 + ... on [-pi/4, pi/4].
constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;

// Minimax coefficients of cos(x) = 1 - x^2/2 + C1 x^4 + ... on [-pi/4, pi/4].
constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;

// pi/2 in three parts of 33 bits each, with the tail left after each part.
// n * part is exact for n below 2^20.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPiOver2Part1 = 1.57079632673412561417e+00;
constexpr double kPiOver2Tail1 = 6.07710050650619224932e-11;
constexpr double kPiOver2Part2 = 6.07710050630396597660e-11;
constexpr double kPiOver2Tail2 = 2.02226624879595063154e-21;
constexpr double kPiOver2Part3 = 2.02226624871116645580e-21;
constexpr double kPiOver2Tail3 = 8.47842766036889956997e-32;

constexpr double kPiOver4 = 7.85398163397448278999e-01;
// Largest |x| that the three-part reduction handles: about 2^19 * pi/2.
constexpr double kReductionLimit = 823549.6;
constexpr double kTiny = 7.450580596923828125e-09;  // 2^-27

// sin(x + y) for |x| <= pi/4, y the tail of a reduced argument.
double KernelSin(double x, double y) {
    double z = x * x;
    double w = z * z;
    double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
    double v = z * x;
    if (y == 0.0) return x + v * (kS1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

// cos(x + y) for |x| <= pi/4.
double KernelCos(double x, double y) {
    double z = x * x;
    double w = z * z;
    double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
    double hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// Exact remainder of t >= 0 by 4 * part 1 (a 2 pi short by about 2.4e-10),
// by binary long division: every subtraction has operands within a factor
// of two of each other and is therefore exact. Only for arguments beyond
// the three-part reduction, where the result is deterministic but no
// longer accurate.
double ReduceHuge(double t) {
    const double period = 4.0 * kPiOver2Part1;
    double step = period;
    while (step <= t * 0.5) step = step * 2.0;
    while (step >= period) {
        if (t >= step) t = t - step;
        step = step * 0.5;
    }
    return t;
}

struct Reduced {
    int quadrant;  // n mod 4
    double head;
    double tail;
};

// x = n * pi/2 + head + tail with |head + tail| <= about pi/4.
Reduced ReduceByHalfPi(double x) {
    double t = Abs(x);
    if (t > kReductionLimit) t = ReduceHuge(t);
    int32_t n = static_cast<int32_t>(t * kTwoOverPi + 0.5);
    double fn = static_cast<double>(n);
    double r = t - fn * kPiOver2Part1;  // exact
    double w = fn * kPiOver2Tail1;
    double y0 = r - w;
    int e = ExponentOf(t);
    // Heavy cancellation (x near a multiple of pi/2): take more bits of pi/2.
    if (e - ExponentOf(y0) > 16) {
        double u = r;
        w = fn * kPiOver2Part2;
        r = u - w;
        w = fn * kPiOver2Tail2 - ((u - r) - w);
        y0 = r - w;
        if (e - ExponentOf(y0) > 49) {
            u = r;
            w = fn * kPiOver2Part3;
            r = u - w;
            w = fn * kPiOver2Tail3 - ((u - r) - w);
            y0 = r - w;
        }
    }
    double y1 = (r - y0) - w;
    if (x < 0) return {(4 - (n & 3)) & 3, -y0, -y1};
    return {n & 3, y0, y1};
}

bool IsFinite(double x) { return ExponentOf(x) != 0x7ff; }

}  // namespace

double SinDouble(double x) {
    if (!IsFinite(x)) return x - x;  // NaN for infinities and NaN
    double t = Abs(x);
    if (t < kTiny) return x;
    if (t <= kPiOver4) return KernelSin(x, 0.0);
    Reduced r = ReduceByHalfPi(x);
    switch (r.quadrant) {
        case 0: return KernelSin(r.head, r.tail);
        case 1: return KernelCos(r.head, r.tail);
        case 2: return -KernelSin(r.head, r.tail);
        default: return -KernelCos(r.head, r.tail);
    }
}

double CosDouble(double x) {
    if (!IsFinite(x)) return x - x;
    double t = Abs(x);
    if (t < kTiny) return 1.0;
    if (t <= kPiOver4) return KernelCos(x, 0.0);
    Reduced r = ReduceByHalfPi(x);
    switch (r.quadrant) {
        case 0: return KernelCos(r.head, r.tail);
        case 1: return -KernelSin(r.head, r.tail);
        case 2: return -KernelCos(r.head, r.tail);
        default: return KernelSin(r.head, r.tail);
    }
}

}  // namespace tb
