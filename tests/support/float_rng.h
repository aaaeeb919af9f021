// A small portable generator of floats for the lanes and bounds tests: the
// same numbers on every target (the standard distributions differ between
// libraries). Each test draws from a stream of its own, so that its cases
// stay what they were.
#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace tbtest {

class FloatRng {
public:
    FloatRng(uint64_t seed, uint64_t stream) : state_(seed * 0x9E3779B97F4A7C15ull + stream) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * (Next() / 4294967296.0f); }
    tb::Vec3f Point(tb::Vec3f centre, float spread) {
        return centre + tb::Vec3f{Uniform(-spread, spread), Uniform(-spread, spread),
                                  Uniform(-spread, spread)};
    }

private:
    uint64_t state_;
};

}  // namespace tbtest
