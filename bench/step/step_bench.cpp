// One TB_Oparation for piles of 27, 125 and 512 cubes of side 10, dropped
// in a grid (n x n x n, 2 apart sideways and 3 apart in height):
//   StepAtDrop  - the first 150 steps after the drop (fall and impacts),
//                 the pile rebuilt untimed every 150 steps;
//   StepAsleep  - once every cube sleeps (the pair filter alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

const std::string kCube = std::string(TUMBREL_SOURCE_DIR) + "/samples/models/cube10.mqo";
constexpr int kDropSteps = 150;
constexpr int kMaxSettleSteps = 20000;

int GridSide(int count) { return static_cast<int>(std::lround(std::cbrt(count))); }

void BuildPile(int count) {
    tb::ResetWorld();
    const int n = GridSide(count);
    const double start = -6.0 * (n - 1);
    for (int layer = 0; layer < n; ++layer) {
        for (int row = 0; row < n; ++row) {
            for (int col = 0; col < n; ++col) {
                const double shift = 0.3 * layer;
                TB_AddRigitObject(kCube.c_str(), start + 12.0 * col + shift, 7.1 + 13.0 * layer,
                                  start + 12.0 * row - shift, 0, 0, 0);
            }
        }
    }
}

bool AllAsleep() {
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) {
        if (!tb::IsAsleep(n->body)) return false;
    }
    return true;
}

void StepAtDrop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BuildPile(count);
    int step = 0;
    for (auto _ : state) {
        if (step == kDropSteps) {
            state.PauseTiming();
            BuildPile(count);
            step = 0;
            state.ResumeTiming();
        }
        TB_Oparation();
        ++step;
    }
    state.counters["bodies"] = TB_GetRigitNum();
    tb::ResetWorld();
}

void StepAsleep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BuildPile(count);
    int settle = 0;
    while (!AllAsleep() && settle < kMaxSettleSteps) {
        TB_Oparation();
        ++settle;
    }
    if (!AllAsleep()) {
        state.SkipWithError("the pile did not fall asleep");
        tb::ResetWorld();
        return;
    }
    for (auto _ : state) TB_Oparation();
    state.counters["bodies"] = TB_GetRigitNum();
    state.counters["settleSteps"] = settle;
    tb::ResetWorld();
}

BENCHMARK(StepAtDrop)->Arg(27)->Arg(125)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepAsleep)->Arg(27)->Arg(125)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
