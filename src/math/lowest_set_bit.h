// The index of the lowest set bit of a mask of lanes, for walking the
// lanes a vector test kept, lowest first.
#pragma once

#include <cstdint>

namespace tb {

// The mask must not be zero.
inline int32_t LowestSetBit(uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(mask);
#else
    int32_t t = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++t;
    }
    return t;
#endif
}

}  // namespace tb
