// Per-step timing shared by the engines' runs.
#pragma once

#include <chrono>

namespace pile {

template <typename StepOnce>
void TimeEachStep(int steps, RunResult& r, StepOnce stepOnce) {
    // Reserving up front keeps the vector from reallocating between steps. The push_back comes
    // after the second clock reading, so storing a time is not itself timed.
    r.stepMs.clear();
    r.stepMs.reserve(steps);
    for (int s = 0; s < steps; ++s) {
        const auto start = std::chrono::steady_clock::now();
        stepOnce();
        const auto end = std::chrono::steady_clock::now();
        r.stepMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
}

}  // namespace pile
