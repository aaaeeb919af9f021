// std::floor of a double as an integer, without a call into the maths
// library (whose floor is x87 code in the 32-bit Windows runtime).
#pragma once

#include <cstdint>

namespace tb {

// For |q| below 2^63: truncation rounds a negative fraction up, so step
// back one there.
inline int64_t FloorToInteger(double q) {
    const int64_t t = static_cast<int64_t>(q);
    return t - (static_cast<double>(t) > q ? 1 : 0);
}

}  // namespace tb
