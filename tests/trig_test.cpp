#include "math/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

uint64_t BitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Distance in units in the last place of the reference.
double UlpError(double got, double reference) {
    double ulp = std::nextafter(std::fabs(reference), std::numeric_limits<double>::infinity()) -
                 std::fabs(reference);
    return std::fabs(got - reference) / ulp;
}

constexpr double kTolerance = 2.0;  // ulps against the C runtime

TEST(TrigTest, ExactValuesAndSymmetry) {
    EXPECT_EQ(BitsOf(0.0), BitsOf(tb::SinDouble(0.0)));
    EXPECT_EQ(BitsOf(-0.0), BitsOf(tb::SinDouble(-0.0)));
    EXPECT_EQ(1.0, tb::CosDouble(0.0));
    EXPECT_EQ(1.0, tb::CosDouble(-0.0));
    EXPECT_EQ(1e-12, tb::SinDouble(1e-12));
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> arg(0.0, 2000.0);
    for (int n = 0; n < 2000; ++n) {
        double x = arg(rng);
        ASSERT_EQ(-tb::SinDouble(x), tb::SinDouble(-x)) << x;
        ASSERT_EQ(tb::CosDouble(x), tb::CosDouble(-x)) << x;
    }
}

TEST(TrigTest, AgreesWithTheRuntimeWithinTwoUlps) {
    std::mt19937_64 rng(11);
    for (double range : {0.8, 4.0, 100.0, 1e4, 1e5, 8e5}) {
        std::uniform_real_distribution<double> arg(-range, range);
        for (int n = 0; n < 20000; ++n) {
            double x = arg(rng);
            ASSERT_LE(UlpError(tb::SinDouble(x), std::sin(x)), kTolerance) << "sin " << x;
            ASSERT_LE(UlpError(tb::CosDouble(x), std::cos(x)), kTolerance) << "cos " << x;
        }
    }
}

TEST(TrigTest, NearMultiplesOfHalfPiTheReductionKeepsItsBits) {
    // Arguments closest to k * pi/2 leave tiny results that a one-part
    // reduction would get wrong in most of their digits.
    for (int k = 1; k < 60000; k += 97) {
        double x = k * 1.5707963267948966;
        for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, 1e9)}) {
            ASSERT_LE(UlpError(tb::SinDouble(y), std::sin(y)), kTolerance) << "sin " << y;
            ASSERT_LE(UlpError(tb::CosDouble(y), std::cos(y)), kTolerance) << "cos " << y;
        }
    }
    // sin of the double nearest pi is pi minus that double.
    EXPECT_EQ(1.2246467991473532e-16, tb::SinDouble(3.141592653589793));
    EXPECT_EQ(-1.0, tb::CosDouble(3.141592653589793));
}

TEST(TrigTest, FixedBitPatterns) {
    // The algorithm's own results; a change in reduction or polynomials
    // shows up here on every platform alike.
    struct Case {
        double x;
        uint64_t sinBits, cosBits;
    };
    const std::vector<Case> cases = {
        {0.5, 0x3FDEAEE8744B05F0ull, 0x3FEC1528065B7D50ull},
        {1.0, 0x3FEAED548F090CEEull, 0x3FE14A280FB5068Cull},
        {-3.0, 0xBFC210386DB6D55Bull, 0xBFEFAE04BE85E5D2ull},
        {100.0, 0xBFE03425B78C4DB8ull, 0x3FEB981DBF665FDFull},
        {12345.678, 0xBFE687D5890974A5ull, 0x3FE6B94C3BBE24B8ull},
        {99999.5, 0x3FE055F282F41BDAull, 0xBFEB8428C9F69A31ull},
        // Beyond the accurate range: deterministic, not accurate.
        {1e10, 0xBFBF3E64DD379271ull, 0x3FEFC2C2ACB51055ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sinBits, BitsOf(tb::SinDouble(c.x))) << c.x;
        EXPECT_EQ(c.cosBits, BitsOf(tb::CosDouble(c.x))) << c.x;
    }
}

TEST(TrigTest, HugeAndNonFiniteArguments) {
    for (double x : {1e6, 3e9, 1e20, 1e300, -1e300, 1.7976931348623157e308}) {
        double s = tb::SinDouble(x), c = tb::CosDouble(x);
        EXPECT_TRUE(std::isfinite(s) && std::fabs(s) <= 1.0) << x;
        EXPECT_TRUE(std::isfinite(c) && std::fabs(c) <= 1.0) << x;
    }
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(tb::SinDouble(inf)));
    EXPECT_TRUE(std::isnan(tb::CosDouble(-inf)));
    EXPECT_TRUE(std::isnan(tb::SinDouble(std::nan(""))));
}

}  // namespace
