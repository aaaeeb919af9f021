#include "geom/geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "geom/crossing_point.h"
#include "math/reference_loops.h"
#include "math/vector_ops.h"
#include "world/body.h"

namespace tb {

bool SegmentTouchesSphere(Vec3f p0, Vec3f p1, Vec3f c, float r) {
    float r2 = r * r;
    if (LengthSquared(p0 - c) < r2) return true;
    if (LengthSquared(p1 - c) < r2) return true;
    if (p0 == p1) return false;
    Vec3f u = Normalize(p1 - p0);
    float t = Dot(u, c - p0);
    if (t < 0) return false;
    if (FastDistance(p0, p1) < t) return false;
    Vec3f q = p0 + t * u;
    return FastDistance(c, q) < r;
}

namespace {

// Steps after the weights: the sign and size tests, then the point.
bool CrossingFromWeights(Vec3f p0, Vec3f p1, Vec3f a0, Vec3f a1, Vec3f a2, float w0, float w1,
                         float w2, Vec3f* x) {
    bool anyNegative = w0 < 0 || w1 < 0 || w2 < 0;
    bool anyPositive = w0 > 0 || w1 > 0 || w2 > 0;
    if (anyNegative && anyPositive) return false;  // the line passes beside

    const float tiny = 0.0000001f;
    auto isTiny = [tiny](float w) { return -tiny < w && w < tiny; };
    if (isTiny(w0) && isTiny(w1) && isTiny(w2)) return false;  // in plane, or no area
    return CrossingPastTests(p0, p1, a0, a1, a2, w0, w1, w2, x);
}

// Opposite signs of two weights already mean the line passes beside; the
// third weight could not change that.
inline bool OppositeSigns(float w0, float w1) { return (w0 < 0 && w1 > 0) || (w0 > 0 && w1 < 0); }

}  // namespace

bool SegmentCrossesTriangle(Vec3f p0, Vec3f p1, Vec3f v0, Vec3f v1, Vec3f v2, Vec3f* x) {
    Vec3f d = p1 - p0;
    Vec3f a0 = v0 - p0;
    Vec3f a1 = v1 - p0;
    Vec3f a2 = v2 - p0;
    float w0 = Dot(Cross(d, a1), a2);
    float w1 = Dot(Cross(d, a2), a0);
    if (OppositeSigns(w0, w1)) return false;
    float w2 = Dot(Cross(d, a0), a1);
    return CrossingFromWeights(p0, p1, a0, a1, a2, w0, w1, w2, x);
}

Vec3f TriangleNormal(Vec3f v0, Vec3f v1, Vec3f v2) { return NormalizedCross(v1 - v0, v2 - v0); }

Vec3f FaceNormal(Vec3f v0, Vec3f v1, Vec3f v2) { return NormalizedCross(v2 - v1, v0 - v1); }

namespace {

// Records a crossing at x; true when x is now hit1 (the first crossing,
// or a second one as near to s or nearer: a tie goes to the later one).
bool AddPoint(MeshCrossing& out, Vec3f s, Vec3f x) {
    if (out.count == 0) {
        out.hit1 = x;
        out.count = 1;
        return true;
    }
    out.count = 2;
    if (FastDistance(x, s) <= FastDistance(out.hit1, s)) {
        out.hit2 = out.hit1;
        out.hit1 = x;
        return true;
    }
    out.hit2 = x;
    return false;
}

// Records a crossing at x on the triangle (v0, v1, v2), with the normal of
// hit1's triangle; false once the count is final.
bool AddCrossing(MeshCrossing& out, Vec3f s, Vec3f x, Vec3f v0, Vec3f v1, Vec3f v2) {
    if (AddPoint(out, s, x)) out.normal = TriangleNormal(v0, v1, v2);
    return out.count < 2;
}

MeshCrossing EveryTriangle(const RigitBody& body, Vec3f s, Vec3f e) {
    MeshCrossing out{};
    for (int32_t t = 0; t < body.triangleCount; ++t) {
        const TriangleIndices& tri = body.triangles[t];
        const Vec3f v0 = body.vertices[tri.i[0]].world;
        const Vec3f v1 = body.vertices[tri.i[1]].world;
        const Vec3f v2 = body.vertices[tri.i[2]].world;
        Vec3f x;
        if (!SegmentCrossesTriangle(s, e, v0, v1, v2, &x)) continue;
        if (!AddCrossing(out, s, x, v0, v1, v2)) break;
    }
    return out;
}

// The triangles in order, passing over those that cannot be crossed.
MeshCrossing TrianglesInBall(const RigitBody& body, Vec3f s, Vec3f e, const SegmentBall& ball) {
    MeshCrossing out{};
    for (int32_t t = 0; t < body.triangleCount; ++t) {
        const TriangleIndices& tri = body.triangles[t];
        const Vec3f v0 = body.vertices[tri.i[0]].world;
        const Vec3f v1 = body.vertices[tri.i[1]].world;
        const Vec3f v2 = body.vertices[tri.i[2]].world;
        if (!BallMayMeetTriangle(ball, v0, v1, v2)) continue;
        Vec3f x;
        if (!SegmentCrossesTriangle(s, e, v0, v1, v2, &x)) continue;
        if (!AddCrossing(out, s, x, v0, v1, v2)) break;
    }
    return out;
}

// The gathered triangles in order, those that may be crossed found four
// at a time. The normal, a function of hit1's triangle alone, is taken
// once at the end, and only when wanted (else left zero).
MeshCrossing CornersInLanes(const TriangleCorners& c, Vec3f s, Vec3f e, bool normal) {
    MeshCrossing out{};
    const LaneCrossings found = FirstCrossingsInLanes(c, s, e);
    int32_t nearest = 0;
    for (int k = 0; k < found.count; ++k) {
        if (AddPoint(out, s, found.point[k])) nearest = found.index[k];
    }
    if (normal && out.count != 0) {
        out.normal = TriangleNormal(CornerOf(c, nearest, 0), CornerOf(c, nearest, 1), CornerOf(c, nearest, 2));
    }
    return out;
}

// The gathered triangles of a large mesh in order, four at a time, those
// the ball cannot meet left out with the rest.
MeshCrossing LargeMeshInLanes(const TriangleCorners& c, Vec3f s, Vec3f e, const SegmentBall& ball) {
    MeshCrossing out{};
    for (int32_t first = 0; first < c.count; first += kCornerLanes) {
        float w[12];
        uint32_t mask = LanesThatMayCrossInBall(c, first, s, e, ball, w);
        for (int lane = 0; mask != 0; ++lane, mask >>= 1) {
            if (!(mask & 1u)) continue;
            const int32_t t = first + lane;
            Vec3f x;
            if (!LaneCrosses(c, t, s, e, w[lane], w[4 + lane], w[8 + lane], &x)) continue;
            if (!AddCrossing(out, s, x, CornerOf(c, t, 0), CornerOf(c, t, 1), CornerOf(c, t, 2))) return out;
        }
    }
    return out;
}

}  // namespace

void PrepareMeshQuery(RigitBody& body, MeshQuery& query) {
    query.body = &body;
    query.lanes = !ReferenceLoops();
    query.ready = false;
}

MeshCrossing SegmentCrossesMesh(Vec3f s, Vec3f e, MeshQuery& query) {
    const RigitBody& body = *query.body;
    if (!query.lanes) return EveryTriangle(body, s, e);
    if (!query.ready) {
        // Only a choice of work: both ways give the same crossings. A large
        // mesh always uses the box; a small one when it is thin.
        query.boxPays = !FitsCorners(body) || ThinAlongItsAxes(*query.body);
        query.corners = CornersOfBody(*query.body, query.boxPays ? &query.box : nullptr);
        query.ready = true;
    }
    if (FitsCorners(body)) {
        if (query.boxPays && !SegmentBallMayMeetBox(s, e, query.box)) return MeshCrossing{};
        return CornersInLanes(query.corners, s, e, query.normals);
    }
    const SegmentBall ball = BallOfSegment(s, e, query.box);
    if (!BallMayMeetBox(ball, query.box)) return MeshCrossing{};
    return LargeMeshInLanes(query.corners, s, e, ball);
}

bool UsesBounds(const RigitBody& body) {
    return body.triangleCount >= kBoundedTriangles && !ReferenceLoops();
}

MeshCrossing SegmentCrossesMesh(const RigitBody& body, Vec3f s, Vec3f e) {
    if (!UsesBounds(body)) return EveryTriangle(body, s, e);
    return SegmentCrossesMesh(body, s, e, BoxOfRecords(body));
}

MeshCrossing SegmentCrossesMesh(const RigitBody& body, Vec3f s, Vec3f e, const PointBox& box) {
    if (!UsesBounds(body)) return EveryTriangle(body, s, e);
    // Triangles that cannot be crossed are passed over; the others run in
    // their order, so the first two crossings are the same ones.
    const SegmentBall ball = BallOfSegment(s, e, box);
    if (!BallMayMeetBox(ball, box)) return MeshCrossing{};
    return TrianglesInBall(body, s, e, ball);
}

}  // namespace tb
