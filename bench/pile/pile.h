// The benchmark scene shared by every engine: N cubes of side 2 in a
// k x k grid per layer (k the smallest integer with k^3 >= N, at most 10),
// centres 3 apart, the lowest layer at y = 3 and each next layer 3 higher,
// dropped onto a floor and stepped at 60 steps a second.
#pragma once

#include <string>
#include <vector>

namespace pile {

struct Point {
    double x, y, z;
};

// Centres of the n cubes, layer by layer, row by row.
std::vector<Point> PileCentres(int n);

// Height of the floor's top face in every engine (Tumbrel's floor plane).
constexpr double kFloorTop = 0.1;
constexpr double kHalfSide = 1.0;
// 0.1 units per step squared at 60 steps a second.
constexpr double kGravity = 360.0;
constexpr double kStepSeconds = 1.0 / 60.0;

struct RunResult {
    bool ran = false;
    std::string why;            // why it did not run
    double msPerStep = 0;       // over the timed steps
    int bodies = 0;
    int resting = 0;            // asleep by the engine's own rule
    int belowFloor = 0;         // centre below the floor's top
    int nonFinite = 0;          // a position that is not a finite number
};

struct Tally {
    int bodies = 0, resting = 0, belowFloor = 0, nonFinite = 0;
    void Add(double x, double y, double z, bool asleep);
};

// The same scene in each engine; `steps` steps timed from the drop.
RunResult RunTumbrel(int n, int steps, const std::string& cubeModel);
RunResult RunBullet(int n, int steps);
RunResult RunOde(int n, int steps);

// Tumbrel only: steps the dropped pile until every cube sleeps (at most
// maxSteps), then times `steps` more steps. ran is false when the pile
// did not fall asleep.
RunResult RunTumbrelAsleep(int n, int steps, int maxSteps, const std::string& cubeModel);

}  // namespace pile
