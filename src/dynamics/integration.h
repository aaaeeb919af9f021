// Per-body update: damped Verlet integration, rest counter, gravity, floor
// and walls.
#pragma once

#include <cstdint>

#include "dynamics/mechanics.h"
#include "math/vec3.h"
#include "world/body.h"

namespace tb {

constexpr float kFloorHeight = 0.1f;
constexpr float kWallDistance = 4000.0f;

void Integrate(RigitBody& body);
// Skips asleep and immovable bodies.
void UpdateBody(RigitBody& body);
// The most bodies UpdateBodiesTogether takes side by side.
constexpr int32_t kMostUpdatedTogether = kMostRestoredTogether;
// UpdateBody of each body in turn, with the same results; for distinct
// bodies, up to kMostUpdatedTogether of them, the updates' steps are
// taken in turns so that their restores run side by side.
void UpdateBodiesTogether(RigitBody* const* bodies, int32_t count);
// world = BodyToWorld(local) for every record; nothing for immovable bodies.
void RefreshVertices(RigitBody& body);
// world = BodyToWorld(local) for records 0 to count - 1, in SSE2 lanes
// where the target has them; the plain form is the scalar loop (other
// targets, the reference loops, and what the lanes are tested against).
void PlaceRecords(RigitBody& body, int32_t count);
void PlaceRecordsPlain(RigitBody& body, int32_t count);
// push minus friction times the part of vertex i's movement since its
// start point that is perpendicular to n; also written back into push.
Vec3f ApplyVertexFriction(const RigitBody& body, int32_t i, Vec3f n, Vec3f& push);

}  // namespace tb
