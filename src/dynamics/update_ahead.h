// The updates of the next few bodies computed early, on copies, beside the
// update of the body before them, so that the updates' restores (chains of
// dependent operations) run side by side. At the body's own turn the copy
// is taken over only when nothing the update reads has changed since it
// was made; otherwise the body is updated then, as usual. Either way the
// body ends as UpdateBody would leave it at its turn.
#pragma once

#include <cstdint>

#include "dynamics/integration.h"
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

// The most bodies updated ahead at once.
constexpr int32_t kMostUpdatedAhead = kMostUpdatedTogether - 1;

// Updates made ahead for the next turns' bodies, in their order; slot
// `taken` is the next to be taken.
struct UpdateAhead {
    RigitBody copies[kMostUpdatedAhead];            // the update's fields, updated
    const RigitBody* of[kMostUpdatedAhead] = {};    // the bodies they were made for
    UpdateInputs read[kMostUpdatedAhead];           // what each read from its body
    int32_t count = 0;
    int32_t taken = 0;
    // How many the next run makes: cut back to the copies that held when
    // one is refused (bodies that touch the ones before them, as in a
    // stack, would waste the rest), grown again by runs taken whole.
    int32_t runLength = kMostUpdatedAhead;
};

// Updates a, and beside it, on ahead's copies, the first of the next
// bodies (those of the following turns, in their order) up to the first
// that is not updated (asleep or immovable) or has more than 32 records,
// and at most kMostUpdatedAhead of them.
void UpdateWithNextAhead(RigitBody& a, RigitBody* const* next, int32_t nextCount, UpdateAhead& ahead);

// At body's turn: true when its update made ahead still holds and has
// been taken over; false when the body must be updated now (the updates
// made for later turns are then dropped as well).
bool TakeUpdateAhead(RigitBody& body, UpdateAhead& ahead);

}  // namespace tb
