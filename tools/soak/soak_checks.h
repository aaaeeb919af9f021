// What the soak checks after every step, and the memory it samples.
#pragma once

#include <cstdint>
#include <string>

namespace soak {

// Largest depth below the floor and largest distance beyond a wall that a
// surface vertex may show after a step.
constexpr double kFloorSlack = 0.5;
constexpr double kWallSlack = 0.5;

struct Extremes {
    double lowestVertex = 1e300;   // smallest world y of a drawn vertex
    long long floorDips = 0;       // body-steps with a drawn vertex deeper than the slack
    double widestVertex = 0;       // largest |x| or |z| of a drawn vertex
    double largestCoordinate = 0;  // largest |coordinate| of a centre or drawn vertex
};

// Empty when the world is sound; otherwise what is wrong, with the body.
// Everything is read through the exported functions: the frame
// (TBX_GetRigitTransform), the motion (TBX_GetRigitVelocity) and the drawn
// triangles (TB_GetRigitPoly). Violations: a number that is not finite; a
// body's centre more than the slack below the floor or beyond a wall; a
// drawn vertex beyond a wall. A drawn vertex more than the slack below the
// floor is counted in
// floorDips and is a violation only when strictFloor is set: the floor
// lifts one vertex at a time during the body's own update, so a fast
// landing, a pile or the hand can leave a vertex deeper for some steps.
// Updates the extremes seen so far.
std::string CheckWorld(Extremes& seen, bool strictFloor);

// Resident set size of this process in bytes (0 where it cannot be read).
int64_t ResidentBytes();

}  // namespace soak
