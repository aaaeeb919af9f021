#include "pile.h"

#include <cmath>

namespace pile {

std::vector<Point> PileCentres(int n) {
    int k = 1;
    while (k < 10 && k * k * k < n) ++k;
    std::vector<Point> centres;
    centres.reserve(n);
    const double offset = 1.5 * (k - 1);  // the grid centred on x = z = 0
    for (int i = 0; i < n; ++i) {
        const int layer = i / (k * k);
        const int row = (i / k) % k;
        const int col = i % k;
        centres.push_back({3.0 * col - offset, 3.0 + 3.0 * layer, 3.0 * row - offset});
    }
    return centres;
}

void Tally::Add(double x, double y, double z, bool asleep) {
    ++bodies;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        ++nonFinite;
        return;
    }
    if (asleep) ++resting;
    if (y < kFloorTop) ++belowFloor;
}

}  // namespace pile
