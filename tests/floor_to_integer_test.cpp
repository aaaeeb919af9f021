// The library's own floor (the grids file bodies by it) against std::floor
// where truncation and floor part: negative fractions, and numbers too
// large for a fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "math/floor_to_integer.h"

namespace {

TEST(FloorToInteger, MatchesStdFloor) {
    const double cases[] = {0.0,      -0.0,        0.5,        -0.5,     1.0,       -1.0,
                            -1e-300,  1e-300,      2.999999,   -2.000001, -3.0,     123456.75,
                            -123456.75, 4503599627370495.5, -4503599627370495.5, 9007199254740993.0,
                            -9.2e18,  9.2e18,      -1e9 - 0.25};
    for (double q : cases) {
        EXPECT_EQ(tb::FloorToInteger(q), static_cast<int64_t>(std::floor(q))) << q;
    }
}

}  // namespace
