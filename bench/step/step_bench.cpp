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

// What a host does every frame after the step: each body's position and
// up axis, and its triangles to draw, by id. Bodies of N = 1000 to 10000
// in a flat grid (the read-back does not depend on where they are).
void ReadEveryBody(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool triangles = state.range(1) != 0;
    tb::ResetWorld();
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    for (int k = 0; k < count; ++k) {
        TB_AddRigitObject(kCube.c_str(), 15.0 * (k % side), 10.0, 15.0 * (k / side), 0, 0, 0);
    }
    double sum = 0;
    for (auto _ : state) {
        for (int id = 0; id < count; ++id) {
            TB_Vec3d position, up;
            int rest = 0;
            TB_GetRigitStat(id, &position, &up, &rest);
            sum += position.y;
            if (triangles) {
                const int n = TB_GetRigitTnum(id);
                const TB_DrawVertex* v = TB_GetRigitPoly(id);
                if (v && n > 0) sum += v[0].x;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["bodies"] = TB_GetRigitNum();
    tb::ResetWorld();
}

BENCHMARK(StepAtDrop)->Arg(27)->Arg(125)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepAsleep)->Arg(27)->Arg(125)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEveryBody)
    ->ArgsProduct({{1000, 2000, 10000}, {0, 1}})
    ->ArgNames({"bodies", "triangles"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
