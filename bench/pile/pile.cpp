/*
 * Works out where the cubes start and turns the raw results of a run into its figures. An engine's
 * run takes its start positions from SceneCentres, feeds each body's final position to a Tally,
 * and calls Finish once the step times are in place, which passes them on to Summarise.
 */
#include "pile.h"

#include <algorithm>
#include <cmath>

namespace pile {

std::vector<Point> PileCentres(int n, double side) {
    // 125 cubes give k = 5 and five layers; 2000 stop at k = 10 and stack 20 layers high.
    int k = 1;
    while (k < 10 && k * k * k < n) ++k;
    const double gap = 1.5 * side;
    std::vector<Point> centres;
    centres.reserve(n);
    const double offset = 0.5 * gap * (k - 1);  // the grid centred on x = z = 0
    for (int i = 0; i < n; ++i) {
        const int layer = i / (k * k);
        const int row = (i / k) % k;
        const int col = i % k;
        centres.push_back({gap * col - offset, gap + gap * layer, gap * row - offset});
    }
    return centres;
}

std::vector<Point> ColumnCentres(int n, double side) {
    // Rounded up, so 5 cubes get 2 columns. 500 cubes give 125 columns and m = 12, leaving some of
    // the 144 grid places empty.
    const int columns = (n + 3) / 4;
    int m = 1;
    while (m * m < columns) ++m;
    const double gap = 1.5 * side;
    const double offset = 0.5 * gap * (m - 1);
    std::vector<Point> centres;
    centres.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int layer = i / columns;
        const int c = i % columns;
        centres.push_back({gap * (c % m) - offset, gap + gap * layer, gap * (c / m) - offset});
    }
    return centres;
}

std::vector<Point> SceneCentres(const std::string& scene, int n, double side) {
    return scene == "columns" ? ColumnCentres(n, side) : PileCentres(n, side);
}

StepStats Summarise(const std::vector<double>& stepMs) {
    StepStats s;
    if (stepMs.empty()) return s;
    double sum = 0, firstSum = 0;
    // Shorter runs average over the steps they have.
    const std::size_t first = std::min<std::size_t>(100, stepMs.size());
    for (std::size_t i = 0; i < stepMs.size(); ++i) {
        sum += stepMs[i];
        if (i < first) firstSum += stepMs[i];
    }
    std::vector<double> sorted = stepMs;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: the smallest time with at least q of the steps at or below it.
    auto rank = [&](double q) {
        // For 600 steps, p95 is the 570th smallest time, at index 569.
        std::size_t i = static_cast<std::size_t>(std::ceil(q * sorted.size()));
        return sorted[i == 0 ? 0 : i - 1];
    };
    s.mean = sum / stepMs.size();
    s.p50 = rank(0.50);
    s.p95 = rank(0.95);
    s.p99 = rank(0.99);
    s.max = sorted.back();
    s.first100 = firstSum / first;
    return s;
}

void Tally::Add(double x, double y, double z, bool asleep) {
    ++bodies;
    // Such a body counts in bodies but must stay out of heightSum, where one NaN would spoil the
    // mean.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        ++nonFinite;
        return;
    }
    heightSum += y;
    if (asleep) ++resting;
    if (y < kFloorTop) ++belowFloor;
}

void Tally::Finish(RunResult& r) const {
    r.ran = true;
    r.stats = Summarise(r.stepMs);
    r.bodies = bodies;
    r.resting = resting;
    r.belowFloor = belowFloor;
    r.nonFinite = nonFinite;
    const int finite = bodies - nonFinite;
    r.meanHeight = finite > 0 ? heightSum / finite : 0;
}

}  // namespace pile
