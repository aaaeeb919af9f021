#include "dynamics/integration.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dynamics/mechanics.h"
#include "math/reference_loops.h"
#include "math/vec3_lanes.h"
#include "geom/geometry.h"
#include "world/world.h"

namespace tb {

void Integrate(RigitBody& body) {
    for (int i = 0; i < 4; ++i) {
        Vec3f d = body.particles[i] - body.previous[i];
        body.velocity[i] = body.damping * d;
    }
    for (int i = 0; i < 4; ++i) body.previous[i] = body.particles[i];
    for (int i = 0; i < 4; ++i) body.particles[i] = body.particles[i] + body.velocity[i];

    body.motion = Length(body.velocity[0]) + Length(body.velocity[1]) + Length(body.velocity[2]) +
                  Length(body.velocity[3]);
    // Counts quiet integrations since the last reset, not consecutive ones;
    // it stays at the largest int (after 2^31 quiet steps, or in a loaded
    // state) instead of overflowing.
    if (body.motion < kQuietMotion && body.restFrames < INT32_MAX) body.restFrames += 1;

    if (gravitySwitch) {
        for (Vec3f& p : body.particles) p.y = p.y - body.gravity;
    }
}

Vec3f ApplyVertexFriction(const RigitBody& body, int32_t i, Vec3f n, Vec3f& push) {
    Vec3f m = body.vertices[i].world - body.startPoints[i];
    float nn = Dot(n, n);
    // A normal without direction leaves no component to remove: the whole
    // movement counts as sliding (and no 0/0 reaches the push).
    float t = nn > 0 ? -Dot(n, m) / nn : 0.0f;
    Vec3f g = m + t * n;
    push = push - body.friction * g;
    return push;
}

void PlaceRecordsPlain(RigitBody& body, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        body.vertices[i].world = BodyToWorld(body, body.vertices[i].local);
    }
}

#ifdef TUMBREL_VEC3_LANES

// The four floats read at a local position lie inside its record.
static_assert(offsetof(VertexRecord, local) + 4 * sizeof(float) <= sizeof(VertexRecord),
              "the weights follow the local position in a vertex record");

// BodyToWorld with x, y and z side by side: each lane is
// position + ((l.x * axis + l.y * axis) + l.z * axis) of its coordinate.
void PlaceRecords(RigitBody& body, int32_t count) {
    const __m128 position = LoadLanes(body.position);
    const __m128 axisX = LoadLanes(body.axisX);
    const __m128 axisY = LoadLanes(body.axisY);
    const __m128 axisZ = LoadLanes(body.axisZ);
    VertexRecord* v = body.vertices.data();
    for (int32_t i = 0; i < count; ++i) {
        // The local position and the first weight; the weight is not used.
        const __m128 l = _mm_loadu_ps(&v[i].local.x);
        const __m128 lx = _mm_shuffle_ps(l, l, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 ly = _mm_shuffle_ps(l, l, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 lz = _mm_shuffle_ps(l, l, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 turned =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, axisX), _mm_mul_ps(ly, axisY)), _mm_mul_ps(lz, axisZ));
        v[i].world = StoreLanes(_mm_add_ps(position, turned));
    }
}

#else

void PlaceRecords(RigitBody& body, int32_t count) { PlaceRecordsPlain(body, count); }

#endif

namespace {

bool SameBits(const Vec3f& a, const Vec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The frame is compared and kept field by field, straight from the body:
// a copy on the stack read back in wider pieces than it was written in
// would wait for the copy's stores.
bool FrameAsRefreshed(const RigitBody& body) {
    const Vec3f* kept = body.refreshedFrame;
    return SameBits(body.position, kept[0]) && SameBits(body.axisX, kept[1]) &&
           SameBits(body.axisY, kept[2]) && SameBits(body.axisZ, kept[3]);
}

}  // namespace

void RefreshVertices(RigitBody& body) {
    if (IsImmovable(body)) return;
    // The world positions are a function of the frame's bits and the local
    // positions, which never change: with the same frame and records as
    // last time the refresh would write the same values.
    const bool reference = ReferenceLoops();
    if (!reference && body.refreshedFrameValid && body.refreshedPoints == body.pointCount &&
        FrameAsRefreshed(body)) {
        return;
    }
    if (reference) {
        PlaceRecordsPlain(body, body.pointCount);
    } else {
        PlaceRecords(body, body.pointCount);
    }
    body.recordsVersion += 1;
    body.refreshedFrame[0] = body.position;
    body.refreshedFrame[1] = body.axisX;
    body.refreshedFrame[2] = body.axisY;
    body.refreshedFrame[3] = body.axisZ;
    body.refreshedPoints = body.pointCount;
    body.refreshedFrameValid = !reference;
}

namespace {

// Pushes surface vertex i back onto the floor and inside the walls, using
// the position the last refresh gave it. True when it moved the particles.
inline bool HoldVertexInWorld(RigitBody& body, int32_t i) {
    const Vec3f w = body.vertices[i].world;
    bool moved = false;
    if (w.y < kFloorHeight) {
        Vec3f push{0, kFloorHeight - w.y, 0};
        ApplyVertexFriction(body, i, Vec3f{0, 1, 0}, push);
        body.contactPush += push;
        ShiftPoint(body, body.vertices[i].weights, push);
        moved = true;
    }
    if (w.x > kWallDistance) {
        ShiftPoint(body, body.vertices[i].weights, Vec3f{-(w.x - kWallDistance), 0, 0});
        moved = true;
    } else if (w.x < -kWallDistance) {
        ShiftPoint(body, body.vertices[i].weights, Vec3f{-(w.x + kWallDistance), 0, 0});
        moved = true;
    }
    if (w.z > kWallDistance) {
        ShiftPoint(body, body.vertices[i].weights, Vec3f{0, 0, -(w.z - kWallDistance)});
        moved = true;
    } else if (w.z < -kWallDistance) {
        ShiftPoint(body, body.vertices[i].weights, Vec3f{0, 0, -(w.z + kWallDistance)});
        moved = true;
    }
    return moved;
}

// RestoreShape as the body update repeats it, once per vertex. The shape
// is a pure function of the particles (the axes fall back to their last
// values only where the particles give none, and the last values are what
// a repeat would compute again), so when a pass has left the particles as
// they were and nothing has moved them since, the next pass would change
// nothing and is left out.
struct RepeatedRestore {
    bool settled = false;

    void Run(RigitBody& body) {
        if (settled) return;
        Vec3f before[4];
        std::memcpy(before, body.particles, sizeof before);
        RestoreShape(body);
        settled = std::memcmp(before, body.particles, sizeof before) == 0;
    }
};

// One pass of the bodies given (those still in their passes): where more
// than one still changes, their edge solves are taken in turns (the same
// values as one after the other).
void RunPasses(RepeatedRestore* restores, RigitBody* const* bodies, const bool* inPass, int32_t count) {
    RigitBody* changing[kMostUpdatedTogether];
    Vec3f before[kMostUpdatedTogether][4];
    int32_t which[kMostUpdatedTogether];
    int32_t m = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (!inPass[j] || restores[j].settled) continue;
        changing[m] = bodies[j];
        which[m] = j;
        ++m;
    }
    if (m == 1) return restores[which[0]].Run(*changing[0]);
    for (int32_t k = 0; k < m; ++k) std::memcpy(before[k], changing[k]->particles, sizeof before[k]);
    RestoreShapesOf(changing, m);
    for (int32_t k = 0; k < m; ++k) {
        restores[which[k]].settled = std::memcmp(before[k], changing[k]->particles, sizeof before[k]) == 0;
    }
}

void UpdateBodyPlain(RigitBody& body) {
    for (int32_t i = 0; i < body.vertexCount; ++i) {
        RestoreShape(body);
        RefreshVertices(body);
        HoldVertexInWorld(body, i);
    }
}

// Iteration i reads only vertex i's refreshed position, and the records
// end as the last iteration's refresh left them (it comes before that
// iteration's corrections). So every iteration but the last places its
// own vertex, and the last refreshes them all: the same values with one
// point per iteration instead of every point.
void BeginFastUpdate(RigitBody& body) {
    // The loop writes single records from frames of its own; the refresh
    // after it must write them all.
    body.refreshedFrameValid = false;
    body.recordsVersion += 1;
}

// Iteration i < last after its restore: its own vertex placed and held.
void PlaceAndHold(RigitBody& body, int32_t i, RepeatedRestore& restore) {
    VertexRecord& v = body.vertices[i];
    v.world = BodyToWorld(body, v.local);
    if (HoldVertexInWorld(body, i)) restore.settled = false;
}

// The last iteration after its restore.
void RefreshAndHoldLast(RigitBody& body) {
    RefreshVertices(body);
    HoldVertexInWorld(body, body.vertexCount - 1);
}

// The update's start, before its passes; false when the body is not
// updated at all.
bool StartUpdate(RigitBody& body) {
    if (IsAsleep(body) || IsImmovable(body)) return false;
    Integrate(body);
    for (int32_t i = 0; i < body.vertexCount; ++i) body.startPoints[i] = body.vertices[i].world;
    body.contactPush = {0, 0, 0};
    return true;
}

}  // namespace

void UpdateBody(RigitBody& body) {
    if (!StartUpdate(body)) return;
    if (ReferenceLoops()) return UpdateBodyPlain(body);
    BeginFastUpdate(body);
    RepeatedRestore restore;
    const int32_t last = body.vertexCount - 1;
    for (int32_t i = 0; i < last; ++i) {
        restore.Run(body);
        PlaceAndHold(body, i, restore);
    }
    if (last >= 0) {
        restore.Run(body);
        RefreshAndHoldLast(body);
    }
}

void UpdateBodiesTogether(RigitBody* const* bodies, int32_t count) {
    bool together = count <= kMostUpdatedTogether && !ReferenceLoops();
    for (int32_t j = 0; j < count; ++j) {
        for (int32_t k = 0; k < j; ++k) together = together && bodies[j] != bodies[k];
    }
    if (!together) {
        for (int32_t j = 0; j < count; ++j) UpdateBody(*bodies[j]);
        return;
    }
    // Each body's own steps stay in their order; the bodies share nothing,
    // so taking their steps in turns changes no value.
    RigitBody* updated[kMostUpdatedTogether] = {};
    int32_t last[kMostUpdatedTogether] = {};
    int32_t m = 0;
    int32_t passes = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (!StartUpdate(*bodies[j])) continue;
        BeginFastUpdate(*bodies[j]);
        updated[m] = bodies[j];
        last[m] = bodies[j]->vertexCount - 1;
        if (last[m] > passes) passes = last[m];
        ++m;
    }
    RepeatedRestore restores[kMostUpdatedTogether];
    bool inPass[kMostUpdatedTogether] = {};
    for (int32_t i = 0; i < passes; ++i) {
        for (int32_t k = 0; k < m; ++k) inPass[k] = i < last[k];
        RunPasses(restores, updated, inPass, m);
        for (int32_t k = 0; k < m; ++k) {
            if (inPass[k]) PlaceAndHold(*updated[k], i, restores[k]);
        }
    }
    for (int32_t k = 0; k < m; ++k) inPass[k] = last[k] >= 0;
    RunPasses(restores, updated, inPass, m);
    for (int32_t k = 0; k < m; ++k) {
        if (last[k] >= 0) RefreshAndHoldLast(*updated[k]);
    }
}

}  // namespace tb
