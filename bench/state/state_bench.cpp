// bench_state: bytes and times of TBX_SaveState, TBX_LoadState and
// TBX_StateHash for piles of side-2 cubes (the scene of bench_pile), once
// just dropped and once after 300 steps, beside a plain memcpy of the same
// number of bytes. Times are the median of the repetitions, in
// microseconds. Goal for 1000 cubes: a save under 1 ms, a state under 1 MB.
//
// Usage: bench_state [--reps N] [--cubes N ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pile.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double MedianMicros(int reps, F&& f) {
    std::vector<double> t;
    t.reserve(static_cast<size_t>(reps));
    for (int r = 0; r < reps; ++r) {
        const auto start = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void Build(int n, const std::string& cube) {
    TB_Clear();
    for (const pile::Point& p : pile::PileCentres(n)) {
        TB_AddRigitObject(cube.c_str(), p.x, p.y, p.z, 0, 0, 0);
    }
}

void Measure(int n, int steps, int reps) {
    const int size = TBX_SaveState(nullptr, 0);
    std::vector<unsigned char> state(static_cast<size_t>(size));
    std::vector<unsigned char> copy(static_cast<size_t>(size));
    volatile int sink = 0;
    const double save = MedianMicros(reps, [&] { sink = TBX_SaveState(state.data(), size); });
    unsigned int h[2];
    const double hash = MedianMicros(reps, [&] { TBX_StateHash(h); });
    const double load = MedianMicros(reps, [&] { sink = TBX_LoadState(state.data(), size); });
    const double memcopy = MedianMicros(reps, [&] {
        std::memcpy(copy.data(), state.data(), state.size());
        sink = copy[copy.size() / 2];
    });
    (void)sink;
    std::printf("%6d %6d %10d %9.1f %9.1f %9.1f %9.1f %9.1f\n", n, steps, size,
                static_cast<double>(size) / n, save, load, hash, memcopy);
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 50;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--cubes") == 0 && i + 1 < argc) {
            counts.push_back(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--reps N] [--cubes N ...]\n", argv[0]);
            return 2;
        }
    }
    if (reps < 1) reps = 1;
    if (counts.empty()) counts = {100, 1000, 5000};
    const std::string cube = std::string(TUMBREL_SOURCE_DIR) + "/samples/models/cube2.mqo";
    std::printf("%6s %6s %10s %9s %9s %9s %9s %9s\n", "cubes", "steps", "bytes", "bytes/cube",
                "save_us", "load_us", "hash_us", "memcpy_us");
    for (int n : counts) {
        Build(n, cube);
        if (TB_GetRigitNum() != n) {
            std::fprintf(stderr, "the cube model did not load: %s\n", cube.c_str());
            return 1;
        }
        Measure(n, 0, reps);
        for (int s = 0; s < 300; ++s) TB_Oparation();
        Measure(n, 300, reps);
    }
    TB_Clear();
    return 0;
}
