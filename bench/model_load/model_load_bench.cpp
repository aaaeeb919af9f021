// Loading the ball sample: the whole exported add call (read, parse,
// sharp edges, construction, group turn, joint file look-up), and the
// parse of its one object from text already in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "model/model_file.h"
#include "tumbrel/tumbrel.h"

namespace {

const std::string kBall = std::string(TUMBREL_SOURCE_DIR) + "/samples/models/ball.mqo";

void BM_AddBallThenClear(benchmark::State& state) {
    for (auto _ : state) {
        TB_AddRigitObject(kBall.c_str(), 0.0, 20.0, 0.0, 10.0, 20.0, 30.0);
        benchmark::DoNotOptimize(TB_GetRigitNum());
        TB_Clear();
    }
}
BENCHMARK(BM_AddBallThenClear)->Unit(benchmark::kMicrosecond);

void BM_ParseBallObject(benchmark::State& state) {
    const tb::ModelFile file = tb::LoadModelFile(kBall.c_str());
    tb::ModelObject object;
    for (auto _ : state) {
        bool ok = tb::ParseModelObject(file, 0, object, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(object.edgeCount);
    }
}
BENCHMARK(BM_ParseBallObject)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
