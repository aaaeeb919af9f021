/*
 * Fills the world with one of two repeatable scenes through the exported add call. BuildLevel
 * walks a square grid of plots and puts a chain, a neat stack or a jumble on each, counting what
 * it has placed against n. BuildPile stacks a single block of cubes. Neither one empties the world
 * first, so the caller must do that.
 */
#include "level.h"

#include <cmath>
#include <cstdint>

#include "tumbrel/tumbrel.h"

namespace bench {

namespace {

// A small portable generator, so every run builds the same level.
struct Rng {
    // Must not start at zero: shifts and XORs of zero stay zero, and every number would then equal
    // lo.
    uint64_t state;
    double Uniform(double lo, double hi) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return lo + (hi - lo) * (static_cast<double>(state >> 11) / 9007199254740992.0);
    }
};

}  // namespace

void BuildLevel(int n, const std::string& modelDir) {
    const std::string cube = modelDir + "/cube20.mqo";
    const std::string chain = modelDir + "/chain.mqo";
    // Rounds up: n = 2000 gives 63 plots on a grid 8 wide.
    const int plots = (n + 31) / 32;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(plots))));
    Rng rng{0x5DEECE66Dull};
    int made = 0;
    for (int p = 0; p < plots && made < n; ++p) {
        const double px = 200.0 * (p % side) - 100.0 * side;
        const double pz = 200.0 * (p / side) - 100.0 * side;
        if (p % 8 == 7) {
            TB_AddRigitObject(chain.c_str(), px, 80, pz, 0, 0, 30);
            // Counts a chain as five bodies, so 2000 asked comes to 1827: 56 cube plots of 32 and
            // 7 chains.
            made += 5;
            continue;
        }
        const bool neat = p % 2 == 0;
        for (int k = 0; k < 32 && made < n; ++k, ++made) {
            const int col = k % 4, row = (k / 4) % 4, layer = k / 16;
            if (neat) {
                TB_AddRigitObject(cube.c_str(), px + 22.0 * col - 33, 10.2 + 21.0 * layer,
                                  pz + 22.0 * row - 33, 0, 0, 0);
            } else {
                TB_AddRigitObject(cube.c_str(), px + 30.0 * col - 45 + rng.Uniform(-6, 6),
                                  20 + 32.0 * layer + 8.0 * row, pz + 30.0 * row - 45 + rng.Uniform(-6, 6),
                                  rng.Uniform(-180, 180), rng.Uniform(-180, 180),
                                  rng.Uniform(-180, 180));
            }
        }
    }
}

void BuildPile(int n, int side, const std::string& modelDir) {
    const std::string cube = modelDir + (side == 2 ? "/cube2.mqo" : "/cube20.mqo");
    // Above 1000 cubes k stays 10 and the pile grows upwards instead.
    int k = 1;
    while (k < 10 && k * k * k < n) ++k;
    const double gap = 1.5 * side;
    const double offset = gap * (k - 1) / 2.0;
    for (int i = 0; i < n; ++i) {
        const int layer = i / (k * k), row = (i / k) % k, col = i % k;
        TB_AddRigitObject(cube.c_str(), gap * col - offset, gap + gap * layer, gap * row - offset,
                          0, 0, 0);
    }
}

}  // namespace bench
