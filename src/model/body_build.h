// Body construction: one parsed model object becomes a ready body.
#pragma once

#include <string>

#include "math/vec3.h"
#include "model/model_file.h"
#include "world/body.h"

namespace tb {

// Checks what construction needs of an object (surface vertices, a
// non-zero radius, the inner-vertex layout, ...). False with a reason
// when the object must not become a body.
bool CheckObjectForBody(const ModelObject& object, std::string* reason);
// Builds the body at position p. The object must have passed
// CheckObjectForBody.
void BuildBody(RigitBody& body, const ModelObject& object, Vec3f p);
void CopyMesh(RigitBody& body, const ModelObject& object);
void PlaceTetra(RigitBody& body, Vec3f p, float r);
void ShiftBody(RigitBody& body, Vec3f d);
// True when every particle, frame and vertex value of the built body is a
// finite number (a body too large for 32-bit arithmetic is not).
bool BodyIsFinite(const RigitBody& body);
// Farther out than this the walls' corrections and the squared distances
// of a body leave the float range within a few steps.
constexpr float kFarthestBodyPoint = 1e16f;
// True when every particle and vertex lies within kFarthestBodyPoint of
// the origin along each axis.
bool BodyWithinReach(const RigitBody& body);
// The centroid of the object's surface vertices, exactly as construction
// computes it.
Vec3f SurfaceCentroidOf(const ModelObject& object);

}  // namespace tb
