// The segment test of the hand's pick, shared with the host's ray casts:
// the nearest body whose triangles a segment crosses.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

// Bodies a search leaves out.
constexpr uint32_t kSkipImmovable = 1;  // mass above 99
constexpr uint32_t kSkipPlayer = 2;     // the player body
constexpr uint32_t kSkipAsleep = 4;     // rest counter above 30

struct SegmentHit {
    RigitBody* body = nullptr;  // none when nothing is crossed
    Vec3f point = {};           // where the segment enters the body
    float distance = 0;         // FastDistance from the start
};

// Visits the bodies in list order; a body is a candidate when the segment
// start-end touches its bounding sphere and crosses its mesh. The nearest
// crossing by FastDistance below best wins (strictly: ties keep the
// earlier body), and every win shortens the segment: end becomes the hit,
// so later bodies are tested against the shorter segment.
SegmentHit NearestCrossing(Vec3f start, Vec3f& end, float best, uint32_t skip);

}  // namespace tb
