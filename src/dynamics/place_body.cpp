#include "dynamics/place_body.h"

#include <cstddef>

#include "dynamics/mechanics.h"
#include "geom/geometry.h"

namespace tb {

void PlaceBody(RigitBody& body, Vec3f position, Vec3f anglesDegrees) {
    // The particles in the body's own frame (its axes are orthonormal, so
    // three dot products invert BodyToWorld), set down unturned about the
    // new centre, then turned there as an add turns a body.
    Vec3f offsets[4];
    for (int k = 0; k < 4; ++k) {
        const Vec3f d = body.particles[k] - body.position;
        offsets[k] = {Dot(d, body.axisX), Dot(d, body.axisY), Dot(d, body.axisZ)};
    }
    for (int k = 0; k < 4; ++k) body.particles[k] = position + offsets[k];
    RestoreShape(body);
    TurnBodyAboutPoint(body, body.position, anglesDegrees);
    RestoreShape(body);
    for (int k = 0; k < 4; ++k) {
        body.previous[k] = body.particles[k];
        body.velocity[k] = {0.0f, 0.0f, 0.0f};
    }
    body.motion = 0.0f;
    for (VertexRecord& v : body.vertices) v.world = BodyToWorld(body, v.local);
    // What was kept from the records before (the triangle corners, the
    // edges' rows, the frame they were refreshed from) no longer holds. An
    // immovable body is never refreshed again, so without this its partners
    // would meet its corners where they were.
    body.recordsVersion += 1;
    body.refreshedFrameValid = false;
    for (int32_t i = 0; i < body.vertexCount; ++i) {
        body.startPoints[static_cast<size_t>(i)] = body.vertices[static_cast<size_t>(i)].world;
    }
}

}  // namespace tb
