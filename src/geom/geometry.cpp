#include "geom/geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dynamics/reference_loops.h"
#include "geom/trig.h"
#include "world/body.h"

namespace tb {

Vec3f Normalize(Vec3f v) {
    float length = std::sqrt(LengthSquared(v));
    return {v.x / length, v.y / length, v.z / length};
}

Vec3f NormalizeOrZero(Vec3f v) {
    float length = std::sqrt(LengthSquared(v));
    // A zero length is its own factor, so a zero vector stays zero.
    float factor = length > 0 ? 1.0f / length : length;
    return {v.x * factor, v.y * factor, v.z * factor};
}

Vec3f NormalizedCross(Vec3f a, Vec3f b) { return NormalizeOrZero(Cross(a, b)); }

float FastRootOfSquare(float s) {
    int32_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    // Arithmetic shift of the signed pattern; the subtraction is done on
    // unsigned values so that no pattern can overflow.
    uint32_t guessBits = 0x5F3759DFu - static_cast<uint32_t>(bits >> 1);
    float y;
    std::memcpy(&y, &guessBits, sizeof y);
    float h = 0.5f * s;
    y = y * (1.5f - h * y * y);
    return s * y;
}

float FastDistance(Vec3f a, Vec3f b) {
    Vec3f d = b - a;
    return FastRootOfSquare(LengthSquared(d));
}

float Length(Vec3f v) { return std::sqrt(LengthSquared(v)); }

Mat4 IdentityMatrix() {
    Mat4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

Mat4 TranslationMatrix(Vec3f t) {
    Mat4 m = IdentityMatrix();
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

Mat4 ScalingMatrix(float s) {
    Mat4 m = IdentityMatrix();
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

Vec3f TransformPoint(Vec3f p, const Mat4& m) {
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12],
            p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

Mat4 MatrixMultiply(const Mat4& a, const Mat4& b) {
    Mat4 c;
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            c.m[4 * r + k] = a.m[4 * r + 0] * b.m[0 + k] + a.m[4 * r + 1] * b.m[4 + k] +
                             a.m[4 * r + 2] * b.m[8 + k] + a.m[4 * r + 3] * b.m[12 + k];
        }
    }
    return c;
}

namespace {

struct SinCos {
    float s;
    float c;
};

// Sine and cosine in double precision, stored as floats.
SinCos SinCosOf(float angle) {
    return {static_cast<float>(SinDouble(angle)), static_cast<float>(CosDouble(angle))};
}

}  // namespace

Mat4 RotationAxis(Vec3f axis, float angle) {
    Vec3f a = Normalize(axis);
    SinCos t = SinCosOf(angle);
    float c = t.c;
    float s = t.s;
    float k = 1.0f - c;
    Mat4 m{};
    m.m[0] = c + k * (a.x * a.x);
    m.m[1] = k * a.x * a.y + s * a.z;
    m.m[2] = k * a.x * a.z - s * a.y;
    m.m[4] = k * a.x * a.y - s * a.z;
    m.m[5] = c + k * (a.y * a.y);
    m.m[6] = k * a.y * a.z + s * a.x;
    m.m[8] = k * a.x * a.z + s * a.y;
    m.m[9] = k * a.y * a.z - s * a.x;
    m.m[10] = c + k * (a.z * a.z);
    m.m[15] = 1.0f;
    return m;
}

Mat4 RotationX(float angle) {
    SinCos t = SinCosOf(angle);
    Mat4 m = IdentityMatrix();
    m.m[5] = t.c;
    m.m[6] = t.s;
    m.m[9] = -t.s;
    m.m[10] = t.c;
    return m;
}

Mat4 RotationY(float angle) {
    SinCos t = SinCosOf(angle);
    Mat4 m = IdentityMatrix();
    m.m[0] = t.c;
    m.m[2] = -t.s;
    m.m[8] = t.s;
    m.m[10] = t.c;
    return m;
}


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

// Steps after the weights: the sign and size tests, the point where the
// line meets the triangle, and whether it lies on the segment.
bool CrossingFromWeights(Vec3f p0, Vec3f p1, Vec3f a0, Vec3f a1, Vec3f a2, float w0, float w1,
                         float w2, Vec3f* x) {
    bool anyNegative = w0 < 0 || w1 < 0 || w2 < 0;
    bool anyPositive = w0 > 0 || w1 > 0 || w2 > 0;
    if (anyNegative && anyPositive) return false;  // the line passes beside

    const float tiny = 0.0000001f;
    auto isTiny = [tiny](float w) { return -tiny < w && w < tiny; };
    if (isTiny(w0) && isTiny(w1) && isTiny(w2)) return false;  // in plane, or no area

    float f = 1.0f / (w0 + w1 + w2);
    Vec3f hit = p0 + (w0 * f) * a0 + (w1 * f) * a1 + (w2 * f) * a2;
    *x = hit;
    return Dot(p1 - hit, p0 - hit) <= 0;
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

// Records a crossing at x on the triangle (v0, v1, v2); false once the
// count is final.
bool AddCrossing(MeshCrossing& out, Vec3f s, Vec3f x, Vec3f v0, Vec3f v1, Vec3f v2) {
    if (out.count == 0) {
        out.hit1 = x;
        out.normal = TriangleNormal(v0, v1, v2);
        out.count = 1;
        return true;
    }
    // Second crossing: the nearer one becomes hit1; a tie goes to this,
    // the later, triangle.
    if (FastDistance(x, s) <= FastDistance(out.hit1, s)) {
        out.hit2 = out.hit1;
        out.hit1 = x;
        out.normal = TriangleNormal(v0, v1, v2);
    } else {
        out.hit2 = x;
    }
    out.count = 2;
    return false;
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

}  // namespace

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
