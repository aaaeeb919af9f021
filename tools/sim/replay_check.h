// The replay check of tumbrel-sim (--check-replay): a scene is run once
// plainly, then again with a detour at its middle step k: the world is
// saved, stepped n times, loaded, stepped the same n times (each step's
// state hash must match the first pass), loaded again, and the scene goes
// on, which must then match the plain run step for step.
#pragma once

#include <string>

#include "scene.h"

namespace sim {

struct ReplayReport {
    long long savedAt = 0;     // k
    long long replayed = 0;    // n
    int stateBytes = 0;
    std::string problem;       // empty when every hash matched
};

// False when the scene cannot be run (report.problem says why) or a hash
// differs (report.problem names the step).
bool CheckReplay(const Scene& scene, ReplayReport& report);

}  // namespace sim
