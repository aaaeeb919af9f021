/*
 * Builds test bodies in two stages on one RigitBody. FillMesh writes the vertex records and
 * triangles, and PlaceAndWeigh then derives the radius, tetrahedron and weights from those
 * records, so it must run second. MakeBoxMesh stops after the first stage, while AppendBoxBody
 * runs both on a new node before the world receives it.
 */
#include "support/body_maker.h"

#include <cmath>

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "world/world.h"

namespace tbtest {
namespace {

// The triangle and edge tables below rely on this numbering: bits 0, 1 and 2 of k pick the sign of
// x, y and z, so corner 5 is (h, -h, h).
std::vector<tb::Vec3f> BoxCorners(float h) {
    std::vector<tb::Vec3f> corners;
    for (int k = 0; k < 8; ++k) {
        corners.push_back({(k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h});
    }
    return corners;
}

// Two triangles per face, wound so that (v1 - v0) x (v2 - v0) points out.
std::vector<tb::TriangleIndices> BoxTriangles() {
    // For {0, 2, 1} the two sides are (0, 2h, 0) and (2h, 0, 0), whose cross product (0, 0, -4h²)
    // points out through z = -h. Swapping two indices would turn the normal inwards.
    return {
        {{0, 2, 1}}, {{1, 2, 3}},  // z = -h
        {{4, 5, 6}}, {{5, 7, 6}},  // z = +h
        {{0, 1, 4}}, {{1, 5, 4}},  // y = -h
        {{2, 6, 3}}, {{3, 6, 7}},  // y = +h
        {{0, 4, 2}}, {{2, 4, 6}},  // x = -h
        {{1, 3, 5}}, {{3, 7, 5}},  // x = +h
    };
}

// Corners joined by an edge differ in a single bit: four pairs by 1 (along x), four by 2 (y) and
// four by 4 (z).
std::vector<tb::EdgePair> BoxEdges() {
    return {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
            {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
}

void FillMesh(tb::RigitBody& b, tb::Vec3f centre, const std::vector<tb::Vec3f>& localPoints,
              const std::vector<tb::TriangleIndices>& triangles) {
    b.pointCount = static_cast<int32_t>(localPoints.size());
    b.vertexCount = b.pointCount;
    b.triangleCount = static_cast<int32_t>(triangles.size());
    b.triangles = triangles;
    b.triangleUVs.assign(triangles.size(), tb::TriangleUV{});
    b.vertices.clear();
    for (tb::Vec3f p : localPoints) {
        b.vertices.push_back({p + centre, p, {}});
    }
    b.startPoints.clear();
    for (const tb::VertexRecord& v : b.vertices) b.startPoints.push_back(v.world);
}

// Tetrahedron of half-edge r centred on p, frame, defaults, weights.
void PlaceAndWeigh(tb::RigitBody& b, tb::Vec3f p) {
    b.mass = 1.0f;
    b.friction = 0.05f;
    b.flag = 11;
    b.gravity = 0.1f;
    b.damping = 0.97f;
    b.motion = 0;
    b.restFrames = 0;
    b.contactPush = {0, 0, 0};

    // The radius is the distance from the local origin to the farthest vertex; a cube of half side
    // 4 gives sqrt(48), about 6.93.
    b.radius = 0;
    for (int32_t i = 0; i < b.vertexCount; ++i) {
        float length = std::sqrt(tb::LengthSquared(b.vertices[i].local));
        if (length > b.radius) b.radius = length;
    }
    float r = b.radius;
    // The factor is close to 1/sqrt(2), which makes the six edges nearly equal: particles 0 and 3
    // are 2r apart, and 0 and 1 are sqrt(r² + 4c² + r²), also about 2r.
    float c = r * 0.707071f;
    b.particles[0] = tb::Vec3f{-r, -c, 0} + p;
    b.particles[1] = tb::Vec3f{0, c, r} + p;
    b.particles[2] = tb::Vec3f{0, c, -r} + p;
    b.particles[3] = tb::Vec3f{r, -c, 0} + p;
    b.edgeLength = tb::FastDistance(b.particles[0], b.particles[1]);
    tb::RestoreShape(b);
    // Copied after RestoreShape so that previous equals the final particles and the body starts
    // without motion.
    for (int i = 0; i < 4; ++i) {
        b.velocity[i] = {0, 0, 0};
        b.previous[i] = b.particles[i];
    }

    // Weights and startPoints both come from the world positions as this call leaves them, so it
    // has to precede the two loops.
    tb::RefreshVertices(b);
    for (tb::VertexRecord& v : b.vertices) v.weights = tb::WeightsOfPoint(b, v.world);
    for (int32_t i = 0; i < b.vertexCount; ++i) b.startPoints[i] = b.vertices[i].world;
}

}  // namespace

void MakeBoxMesh(tb::RigitBody& body, tb::Vec3f centre, float halfSide) {
    FillMesh(body, centre, BoxCorners(halfSide), BoxTriangles());
    body.edges = BoxEdges();
    body.edgeCount = static_cast<int32_t>(body.edges.size());
}

void MakeBoxBody(tb::RigitBody& body, tb::Vec3f centre, float halfSide) {
    MakeBoxMesh(body, centre, halfSide);
    PlaceAndWeigh(body, centre);
}

void MakeBody(tb::RigitBody& body, tb::Vec3f centre, const std::vector<tb::Vec3f>& localPoints,
              const std::vector<tb::TriangleIndices>& triangles) {
    FillMesh(body, centre, localPoints, triangles);
    // FillMesh leaves edges alone, so a reused body would otherwise keep those of its former mesh.
    body.edges.clear();
    body.edgeCount = 0;
    PlaceAndWeigh(body, centre);
}

tb::RigitNode* AppendBoxBody(tb::Vec3f centre, float halfSide) {
    auto* node = new tb::RigitNode;
    MakeBoxBody(node->body, centre, halfSide);
    tb::AppendBody(node);
    return node;
}

}  // namespace tbtest
