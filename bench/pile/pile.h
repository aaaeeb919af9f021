// The benchmark scenes shared by every engine, dropped onto a floor and
// stepped at 60 steps a second with gravity 0.1 units per step squared.
//  - pile: N cubes in a k x k grid per layer (k the smallest integer with
//    k^3 >= N, at most 10), centres 1.5 sides apart, the lowest layer 1.5
//    sides up and each next layer 1.5 sides higher.
//  - columns: N cubes in columns of four on a grid that widens with N
//    (constant height), the same spacing.
//  - play (Tumbrel only): 300 bodies of the sample models (cubes, planks,
//    balls, jointed chains) with the hand carrying a cube through them.
// Lengths scale with the cube's side; gravity does not.
#pragma once

#include <string>
#include <vector>

namespace pile {

struct Point {
    double x, y, z;
};

// Centres of the n cubes of the pile, layer by layer, row by row.
std::vector<Point> PileCentres(int n, double side = 2.0);
// Centres of the n cubes in columns of four, layer by layer.
std::vector<Point> ColumnCentres(int n, double side);
std::vector<Point> SceneCentres(const std::string& scene, int n, double side);

// Height of the floor's top face in every engine (Tumbrel's floor plane).
constexpr double kFloorTop = 0.1;
constexpr double kHalfSide = 1.0;  // of the side-2 stress cube
// 0.1 units per step squared at 60 steps a second.
constexpr double kGravity = 360.0;
constexpr double kStepSeconds = 1.0 / 60.0;
// Half the width of the peers' ground boxes: wider than the widest scene.
constexpr double kGroundHalfWidth = 5000.0;

// Figures over the timed steps.
struct StepStats {
    double mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0, first100 = 0;
};
StepStats Summarise(const std::vector<double>& stepMs);

struct RunResult {
    bool ran = false;
    std::string why;            // why it did not run
    std::string note;           // what went wrong in a run that ran
    std::vector<double> stepMs; // every timed step
    StepStats stats;
    int bodies = 0;
    int resting = 0;            // asleep by the engine's own rule
    int belowFloor = 0;         // centre below the floor's top
    int nonFinite = 0;          // a position that is not a finite number
    double meanHeight = 0;      // of the finite centres
    unsigned long long stateHash = 0;  // Tumbrel: every body's state after the run
};

struct Tally {
    int bodies = 0, resting = 0, belowFloor = 0, nonFinite = 0;
    double heightSum = 0;
    void Add(double x, double y, double z, bool asleep);
    // Copies the counts into r and summarises its step times.
    void Finish(RunResult& r) const;
};

// Times `steps` calls of stepOnce, one by one, into r.stepMs.
template <typename StepOnce>
void TimeEachStep(int steps, RunResult& r, StepOnce stepOnce);

// The cube scenes in each engine; `steps` steps timed from the drop.
RunResult RunTumbrel(const std::string& scene, int n, double side, int steps,
                     const std::string& cubeModel);
RunResult RunBullet(const std::string& scene, int n, double side, int steps, bool hullShapes);
RunResult RunOde(const std::string& scene, int n, double side, int steps);

// Tumbrel only: steps the dropped pile until every cube sleeps (at most
// maxSteps), then times `steps` more steps. ran is false when the pile
// did not fall asleep.
RunResult RunTumbrelAsleep(int n, double side, int steps, int maxSteps, const std::string& cubeModel);

// Tumbrel only: the play scene, n bodies of the models in modelDir.
RunResult RunTumbrelPlay(int n, int steps, const std::string& modelDir);

}  // namespace pile

#include "pile_timing.h"
