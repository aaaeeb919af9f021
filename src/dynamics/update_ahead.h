// A body's update computed one turn early, on a copy, beside the update of
// the body before it, so that the two updates' restores (chains of
// dependent operations) run side by side. At the body's own turn the copy
// is taken over only when nothing the update reads has changed since it
// was made; otherwise the body is updated then, as usual. Either way the
// body ends as UpdateBody would leave it at its turn.
#pragma once

#include <cstdint>

#include "world/body.h"

namespace tb {

// What the update reads from a body, besides the records (whose version
// stands for them) and the mesh (which a step never changes).
struct UpdateInputs {
    Vec3f particles[4];
    Vec3f previous[4];
    Vec3f axisX, axisY, axisZ, position;
    Vec3f refreshedFrame[4];
    float gravity, damping, edgeLength, mass, friction;
    int32_t restFrames;
    int32_t refreshedPoints;
    uint32_t recordsVersion;
    int32_t vertexCount, pointCount;
    bool refreshedFrameValid;
};

struct UpdateAhead {
    RigitBody copy;                   // the update's fields, updated
    const RigitBody* of = nullptr;    // the body it was made for
    UpdateInputs read;                // what it read from that body
};

// Updates a, and next on ahead's copy beside it when both are updated
// (awake and movable) and next has at most 32 records; else only a.
void UpdateWithNextAhead(RigitBody& a, RigitBody& next, UpdateAhead& ahead);

// At body's turn: true when its update made ahead still holds and has
// been taken over; false when the body must be updated now.
bool TakeUpdateAhead(RigitBody& body, UpdateAhead& ahead);

}  // namespace tb
