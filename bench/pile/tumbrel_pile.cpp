// The pile in Tumbrel, through the exported functions as a host drives it.
#include <chrono>

#include "pile.h"
#include "tumbrel/tumbrel.h"

namespace pile {

namespace {

constexpr int kSleepFrames = 30;

void Build(int n, const std::string& cubeModel) {
    TB_Clear();
    for (const Point& p : PileCentres(n)) TB_AddRigitObject(cubeModel.c_str(), p.x, p.y, p.z, 0, 0, 0);
}

// Ids run 0 .. n-1 in a world built by Build.
Tally Count(int n, bool* allAsleep) {
    Tally t;
    bool all = true;
    for (int id = 0; id < n; ++id) {
        TB_Vec3d pos{}, up{};
        int rest = 0;
        TB_GetRigitStat(id, &pos, &up, &rest);
        t.Add(pos.x, pos.y, pos.z, rest > kSleepFrames);
        if (rest <= kSleepFrames) all = false;
    }
    if (allAsleep) *allAsleep = all;
    return t;
}

RunResult Finish(int n, double ms, int steps) {
    RunResult r;
    r.ran = true;
    r.msPerStep = steps > 0 ? ms / steps : 0;
    const Tally t = Count(n, nullptr);
    r.bodies = t.bodies;
    r.resting = t.resting;
    r.belowFloor = t.belowFloor;
    r.nonFinite = t.nonFinite;
    return r;
}

double TimeSteps(int steps) {
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) TB_Oparation();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

RunResult RunTumbrel(int n, int steps, const std::string& cubeModel) {
    Build(n, cubeModel);
    if (TB_GetRigitNum() != n) {
        RunResult r;
        r.why = "the cube model did not load: " + cubeModel;
        return r;
    }
    const double ms = TimeSteps(steps);
    RunResult r = Finish(n, ms, steps);
    TB_Clear();
    return r;
}

RunResult RunTumbrelAsleep(int n, int steps, int maxSteps, const std::string& cubeModel) {
    Build(n, cubeModel);
    RunResult r;
    if (TB_GetRigitNum() != n) {
        r.why = "the cube model did not load: " + cubeModel;
        return r;
    }
    bool asleep = false;
    int done = 0;
    while (done < maxSteps) {
        TB_Oparation();
        ++done;
        if (done % 50 == 0) {
            Count(n, &asleep);
            if (asleep) break;
        }
    }
    if (!asleep) {
        r.why = "the pile was not asleep after " + std::to_string(maxSteps) + " steps";
        TB_Clear();
        return r;
    }
    const double ms = TimeSteps(steps);
    r = Finish(n, ms, steps);
    TB_Clear();
    return r;
}

}  // namespace pile
