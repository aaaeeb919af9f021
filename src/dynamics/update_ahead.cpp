/*
 * Updates a body in place together with copies of the bodies after it, keeping beside each copy
 * the inputs it was made from. At a later turn those inputs are gathered again: if they match, the
 * copy's results move into the body, otherwise the whole run is dropped. UpdateWithNextAhead and
 * TakeUpdateAhead share one UpdateAhead, whose slots are claimed in the order they were filled,
 * and how far a run held sets the length of the next.
 */
#include "dynamics/update_ahead.h"

#include <algorithm>
#include <cstring>

#include "dynamics/integration.h"

namespace tb {

namespace {

// A field the update comes to read must be added both here and in CopyForUpdate, or a change made
// to it after copying goes unnoticed and a stale result is taken.
UpdateInputs InputsOf(const RigitBody& b) {
    UpdateInputs in;
    // Zeroed first, padding included, so that two records compare by bytes.
    std::memset(&in, 0, sizeof in);
    std::memcpy(in.particles, b.particles, sizeof in.particles);
    std::memcpy(in.previous, b.previous, sizeof in.previous);
    in.axisX = b.axisX;
    in.axisY = b.axisY;
    in.axisZ = b.axisZ;
    in.position = b.position;
    std::memcpy(in.refreshedFrame, b.refreshedFrame, sizeof in.refreshedFrame);
    in.gravity = b.gravity;
    in.damping = b.damping;
    in.edgeLength = b.edgeLength;
    in.mass = b.mass;
    in.friction = b.friction;
    in.restFrames = b.restFrames;
    in.refreshedPoints = b.refreshedPoints;
    // The records themselves are not compared, so code that edits them must change this version,
    // or TakeUpdated writes the copy's records over the edit.
    in.recordsVersion = b.recordsVersion;
    in.vertexCount = b.vertexCount;
    in.pointCount = b.pointCount;
    in.refreshedFrameValid = b.refreshedFrameValid;
    return in;
}

// Bitwise, so that a NaN or a signed zero read once counts as unchanged
// only when its bits are.
bool SameInputs(const UpdateInputs& a, const UpdateInputs& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A larger body's update is mostly placing its records, whose copies would
// cost more than the side-by-side restores save.
constexpr int32_t kMostPointsAhead = 32;

bool Updated(const RigitBody& b) { return !IsAsleep(b) && !IsImmovable(b); }

// The fields the update reads or writes, from body into copy.
void CopyForUpdate(const RigitBody& body, RigitBody& copy) {
    std::memcpy(copy.particles, body.particles, sizeof copy.particles);
    std::memcpy(copy.previous, body.previous, sizeof copy.previous);
    std::memcpy(copy.velocity, body.velocity, sizeof copy.velocity);
    copy.gravity = body.gravity;
    copy.damping = body.damping;
    copy.edgeLength = body.edgeLength;
    copy.axisX = body.axisX;
    copy.axisY = body.axisY;
    copy.axisZ = body.axisZ;
    copy.position = body.position;
    copy.motion = body.motion;
    copy.restFrames = body.restFrames;
    copy.mass = body.mass;
    copy.friction = body.friction;
    copy.vertexCount = body.vertexCount;
    copy.pointCount = body.pointCount;
    copy.vertices.assign(body.vertices.begin(), body.vertices.end());
    copy.startPoints.assign(body.startPoints.begin(), body.startPoints.end());
    copy.contactPush = body.contactPush;
    std::memcpy(copy.refreshedFrame, body.refreshedFrame, sizeof copy.refreshedFrame);
    copy.refreshedPoints = body.refreshedPoints;
    copy.refreshedFrameValid = body.refreshedFrameValid;
    copy.recordsVersion = body.recordsVersion;
}

// What the update wrote, from the copy into body.
void TakeUpdated(const RigitBody& copy, RigitBody& body) {
    std::memcpy(body.particles, copy.particles, sizeof body.particles);
    std::memcpy(body.previous, copy.previous, sizeof body.previous);
    std::memcpy(body.velocity, copy.velocity, sizeof body.velocity);
    body.axisX = copy.axisX;
    body.axisY = copy.axisY;
    body.axisZ = copy.axisZ;
    body.position = copy.position;
    body.motion = copy.motion;
    body.restFrames = copy.restFrames;
    // This overwrites existing elements, so the body's arrays must not have shrunk since the copy
    // was made.
    std::copy(copy.vertices.begin(), copy.vertices.end(), body.vertices.begin());
    std::copy(copy.startPoints.begin(), copy.startPoints.end(), body.startPoints.begin());
    body.contactPush = copy.contactPush;
    std::memcpy(body.refreshedFrame, copy.refreshedFrame, sizeof body.refreshedFrame);
    body.refreshedPoints = copy.refreshedPoints;
    body.refreshedFrameValid = copy.refreshedFrameValid;
    body.recordsVersion = copy.recordsVersion;
}

}  // namespace

void UpdateWithNextAhead(RigitBody& a, RigitBody* const* next, int32_t nextCount, UpdateAhead& ahead) {
    ahead.count = 0;
    ahead.taken = 0;
    if (!Updated(a)) return UpdateBody(a);
    RigitBody* together[kMostUpdatedTogether] = {&a};
    int32_t n = 0;
    while (n < nextCount && n < ahead.runLength) {
        RigitBody& b = *next[n];
        // Stops rather than skips, because slots must match consecutive turns: a body left out
        // would find another's slot at its turn and drop the run. 32 records still pass, 33 end
        // the run.
        if (&b == &a || !Updated(b) || b.pointCount > kMostPointsAhead) break;
        ahead.read[n] = InputsOf(b);
        CopyForUpdate(b, ahead.copies[n]);
        ahead.of[n] = &b;
        // Slot 0 is a itself, updated in place; the others are copies, so b stays unchanged until
        // its turn.
        together[n + 1] = &ahead.copies[n];
        ++n;
    }
    ahead.count = n;
    if (n == 0) {
        // None asked for: the next turn asks for one again.
        if (ahead.runLength == 0) ahead.runLength = 1;
        return UpdateBody(a);
    }
    UpdateBodiesTogether(together, n + 1);
}

bool TakeUpdateAhead(RigitBody& body, UpdateAhead& ahead) {
    // A body out of order drops the run but leaves runLength alone, since no copy was found stale.
    if (ahead.taken >= ahead.count || ahead.of[ahead.taken] != &body) {
        ahead.count = 0;
        ahead.taken = 0;
        return false;
    }
    const int32_t k = ahead.taken++;
    if (!SameInputs(ahead.read[k], InputsOf(body))) {
        // Refused at slot 2, two copies held, so the next run asks for 2; refused at slot 0, it
        // asks for none.
        ahead.runLength = k;
        ahead.count = 0;
        ahead.taken = 0;
        return false;
    }
    TakeUpdated(ahead.copies[k], body);
    // A length of 1 grows to 3, then 7, within the cap.
    if (ahead.taken == ahead.count) ahead.runLength = std::min(2 * ahead.runLength + 1, kMostUpdatedAhead);
    return true;
}

}  // namespace tb
