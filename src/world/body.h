// The body record: one rigid body carried by four particles at the
// corners of a regular tetrahedron, with its mesh and settings.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"

namespace tb {

// One point of a body's model object: surface vertices first, then the
// inner vertices.
struct VertexRecord {
    Vec3f world;           // current world position
    Vec3f local;           // position in the body's frame
    TetraWeights weights;  // relative to the four particles
};

struct EdgePair {
    int32_t a;
    int32_t b;
};

struct TriangleIndices {
    int32_t i[3];
};

struct TriangleUV {
    float uv[6];  // u, v of corners 0, 1, 2
};

// Bits of RigitBody::flag.
constexpr uint8_t kFlagTouchOwnGroup = 1;
constexpr uint8_t kFlagTouchImmovable = 2;
constexpr uint8_t kFlagDelete = 4;
constexpr uint8_t kFlagCarry = 8;
constexpr uint8_t kFlagTouchedImmovable = 16;

// Shared thresholds.
constexpr float kImmovableMass = 99.0f;    // mass above: immovable
constexpr int32_t kSleepFrames = 30;       // restFrames above: asleep
constexpr float kQuietMotion = 0.3f;       // motion below: quiet

struct RigitBody {
    float gravity = 0;
    float damping = 0;
    Vec3f particles[4] = {};
    Vec3f previous[4] = {};
    Vec3f velocity[4] = {};
    float edgeLength = 0;
    Vec3f axisX = {};
    Vec3f axisY = {};
    Vec3f axisZ = {};
    Vec3f position = {};
    float motion = 0;
    int32_t restFrames = 0;
    int32_t id = 0;
    int32_t groupId = 0;
    uint8_t flag = 0;
    std::vector<VertexRecord> vertices;     // pointCount entries
    std::vector<Vec3f> startPoints;         // vertexCount entries
    int32_t vertexCount = 0;
    int32_t edgeCount = 0;
    int32_t triangleCount = 0;
    std::vector<EdgePair> edges;            // edgeCount entries
    std::vector<TriangleIndices> triangles; // triangleCount entries
    std::vector<TriangleUV> triangleUVs;    // triangleCount entries
    Vec3f contactPush = {};
    // The frame (position, axisX, axisY, axisZ) and the number of vertex
    // records the world positions were last computed from, while
    // refreshedFrameValid holds.
    Vec3f refreshedFrame[4] = {};
    int32_t refreshedPoints = 0;
    bool refreshedFrameValid = false;
    // Bumped whenever the records' world positions are written: what is
    // derived from them is kept while it was made at the current version.
    uint32_t recordsVersion = 1;
    // The records' box and the triangle corners in lanes
    // (geom/triangle_corners.h), made at cornerCacheVersion.
    std::vector<float> cornerCache;
    uint32_t cornerCacheVersion = 0;
    // The edges as the sphere tests take them (geom/sphere_lanes.h), made
    // at edgeRowsVersion.
    std::vector<float> edgeRows;
    uint32_t edgeRowsVersion = 0;
    float mass = 0;
    float friction = 0;
    float radius = 0;
    int32_t pointCount = 0;
    std::vector<int32_t> vertexInner;       // vertexCount entries (with inner vertices)
    std::vector<int32_t> edgeInner;         // edgeCount entries (with inner vertices)
};

inline bool IsImmovable(const RigitBody& b) { return b.mass > kImmovableMass; }
inline bool IsAsleep(const RigitBody& b) { return b.restFrames > kSleepFrames; }
inline bool HasInnerVertices(const RigitBody& b) { return b.vertexCount != b.pointCount; }

struct RigitNode {
    RigitNode* prev = nullptr;
    RigitNode* next = nullptr;
    RigitBody body;
};

}  // namespace tb
