// Tetrahedron mechanics: the operations all body motion rests on.
#pragma once

#include "math/kept_branch.h"
#include "math/vec3.h"
#include "math/vector_ops.h"
#include "world/body.h"

namespace tb {

// Moves a and b along their line towards restLength. Inline: the shape
// restore runs it six times after every correction.
inline void SolveEdge(Vec3f& a, Vec3f& b, float restLength, float stiffness) {
    Vec3f d = a - b;
    float g = Dot(d, d);
    float length = FastRootOfSquare(g);
    // Coinciding particles: d is zero, so any length leaves them in place.
    if (length == 0) {
        TUMBREL_KEEP_BRANCH();
        length = 1.0f;
    }
    float t = (length - restLength) * stiffness;
    float m = 0.5f * t / length;
    Vec3f c = d * m;
    b = b + c;
    a = a - c;
}
// One pass over the six edges, then the frame (axes and position).
void RestoreShape(RigitBody& body);
// RestoreShape(a), then RestoreShape(b).
void RestoreShapes(RigitBody& a, RigitBody& b);
// The most bodies whose restores RestoreShapesOf takes side by side.
constexpr int32_t kMostRestoredTogether = 8;
// RestoreShape of each body in turn; distinct bodies, up to
// kMostRestoredTogether of them, have their edge solves taken in turns
// (the same values).
void RestoreShapesOf(RigitBody* const* bodies, int32_t count);
// Barycentric weights of a world point relative to the current particles.
TetraWeights WeightsOfPoint(const RigitBody& body, Vec3f point);
// RestoreShape and WeightsOfPoint as plain scalar code: what targets
// without SSE2 and the reference loops run, and what the SSE2 forms are
// tested against (the same bits).
void RestoreShapePlain(RigitBody& body);
TetraWeights WeightsOfPointPlain(const RigitBody& body, Vec3f point);
// Whether RestoreShape and WeightsOfPoint use SSE2 lanes on this target.
bool MechanicsUseLanes();
// Moves the point with these weights by the displacement, spreading it
// over the four particles. Only the particles change.
void ShiftPoint(RigitBody& body, const TetraWeights& weights, Vec3f displacement);
// Turns the particles about pivot by angles in degrees about the body's
// current X, Y and Z axes. Only the particles change.
void TurnBodyAboutPoint(RigitBody& body, Vec3f pivot, Vec3f anglesDegrees);
// Exported TB_SetRigitAddSpd: all four particles moved by delta.
void AddVelocity(RigitBody& body, Vec3f delta);

}  // namespace tb
