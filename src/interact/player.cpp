// The player body: its tetrahedron is enlarged once when it is chosen, and
// the last phase of every step pulls each particle a little toward the
// offset it had from the centre at that moment, so the body keeps its
// orientation while it moves, collides and falls freely.
#include "interact/player.h"

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "world/world.h"

namespace tb {

namespace {

constexpr float kPlayerEnlargement = 1.5f;
constexpr float kPlayerPull = 0.04f;  // share of the way back per step

}  // namespace

void SetPlayer(int32_t id) {
    RigitBody* body = FindBody(id);
    world.playerBody = body;
    if (!body) return;

    EnlargeTetra(*body, kPlayerEnlargement);
    RefreshVertices(*body);  // does nothing for an immovable body
    // The mesh stays where it is; only its weights now refer to the
    // larger tetrahedron.
    for (int32_t i = 0; i < body->pointCount; ++i) {
        VertexRecord& v = body->vertices[i];
        v.weights = WeightsOfPoint(*body, v.world);
    }
    for (int k = 0; k < 4; ++k) world.playerOffsets[k] = body->particles[k] - body->position;
}

void EnlargeTetra(RigitBody& body, float factor) {
    Mat4 m = MatrixMultiply(MatrixMultiply(TranslationMatrix(-body.position), ScalingMatrix(factor)),
                            TranslationMatrix(body.position));
    for (Vec3f& p : body.particles) p = TransformPoint(p, m);
    body.edgeLength = FastDistance(body.particles[0], body.particles[1]);
    RestoreShape(body);
    // The enlargement must not show up as velocity at the next integration.
    for (int k = 0; k < 4; ++k) body.previous[k] = body.particles[k];
}

void PlayerPhase() {
    RigitBody* player = world.playerBody;
    if (!player) return;
    player->restFrames = 0;

    Vec3f targets[4];
    for (int k = 0; k < 4; ++k) targets[k] = player->position + world.playerOffsets[k];
    for (int k = 0; k < 4; ++k) {
        Vec3f p = player->particles[k];
        Vec3f d = (targets[k] - p) * kPlayerPull;
        TetraWeights w = WeightsOfPoint(*player, p);
        ShiftPoint(*player, w, d);
    }
}

}  // namespace tb
