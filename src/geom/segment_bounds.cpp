#include "geom/segment_bounds.h"

#include <cmath>

#include "world/body.h"

namespace tb {

namespace {

constexpr float kMargin = 1e-5f;
constexpr float kTiny = 1e-30f;  // covers the roundings of denormal values
constexpr float kLargest = 1e30f;

inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return b > a ? b : a; }
inline float Largest(Vec3f p) { return Max(Max(std::fabs(p.x), std::fabs(p.y)), std::fabs(p.z)); }

// True when no coordinate is NaN or infinite (a NaN or an infinity makes
// the sum's difference with itself a NaN).
inline bool Finite(Vec3f p) {
    const float s = p.x + p.y + p.z;
    return s - s == 0;
}

inline float Gap(float lo, float hi, float x, float widen) {
    return Max(0.0f, Max((lo - widen) - x, x - (hi + widen)));
}

}  // namespace

PointBox BoxOfRecords(const RigitBody& body) {
    PointBox box;
    box.lo = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    box.hi = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    box.magnitude = 0;
    box.finite = true;
    for (const VertexRecord& v : body.vertices) AddToBox(box, v.world);
    return box;
}

void AddToBox(PointBox& box, Vec3f p) {
    if (!Finite(p)) {
        box.finite = false;
        return;
    }
    box.lo = {Min(box.lo.x, p.x), Min(box.lo.y, p.y), Min(box.lo.z, p.z)};
    box.hi = {Max(box.hi.x, p.x), Max(box.hi.y, p.y), Max(box.hi.z, p.z)};
    box.magnitude = Max(box.magnitude, Largest(p));
}

SegmentBall BallOfSegment(Vec3f p0, Vec3f p1, const PointBox& box) {
    SegmentBall ball;
    ball.usable = box.finite && Finite(p0) && Finite(p1) && box.magnitude < kLargest &&
                  Largest(p0) < kLargest && Largest(p1) < kLargest;
    ball.mid = 0.5f * (p0 + p1);
    const float half = 0.5f * std::sqrt(LengthSquared(p1 - p0)) * (1 + kMargin);
    ball.limit2 = half * half;
    ball.widen = kMargin * Max(box.magnitude, Max(Largest(p0), Largest(p1))) + kTiny;
    return ball;
}

bool BallMayMeetBox(const SegmentBall& ball, const PointBox& box) {
    if (!ball.usable) return true;
    const float gx = Gap(box.lo.x, box.hi.x, ball.mid.x, ball.widen);
    const float gy = Gap(box.lo.y, box.hi.y, ball.mid.y, ball.widen);
    const float gz = Gap(box.lo.z, box.hi.z, ball.mid.z, ball.widen);
    return !(gx * gx + gy * gy + gz * gz > ball.limit2);
}

bool BallMayMeetTriangle(const SegmentBall& ball, Vec3f v0, Vec3f v1, Vec3f v2) {
    if (!ball.usable) return true;
    const float gx = Gap(Min(Min(v0.x, v1.x), v2.x), Max(Max(v0.x, v1.x), v2.x), ball.mid.x, ball.widen);
    const float gy = Gap(Min(Min(v0.y, v1.y), v2.y), Max(Max(v0.y, v1.y), v2.y), ball.mid.y, ball.widen);
    const float gz = Gap(Min(Min(v0.z, v1.z), v2.z), Max(Max(v0.z, v1.z), v2.z), ball.mid.z, ball.widen);
    return !(gx * gx + gy * gy + gz * gz > ball.limit2);
}

void SidesOfRecords(const RigitBody& body, Vec3f c, float r, SphereSides& out) {
    constexpr float kModerate = 1e18f;  // no square of a difference overflows
    out.usable = false;
    const int32_t n = body.pointCount;
    if (n > kMaxSideRecords || n <= 0) return;
    const VertexRecord* records = body.vertices.data();
    Vec3f lo = records[0].world, hi = lo;
    float sum = 0;  // not finite when any coordinate is not (or on overflow)
    for (int32_t i = 0; i < n; ++i) {
        const Vec3f p = records[i].world;
        lo = {Min(lo.x, p.x), Min(lo.y, p.y), Min(lo.z, p.z)};
        hi = {Max(hi.x, p.x), Max(hi.y, p.y), Max(hi.z, p.z)};
        sum += (p.x + p.y) + p.z;
    }
    const float radius = std::fabs(r);
    const float m = Max(Max(Largest(lo), Largest(hi)), Largest(c));
    // Comparisons are false for NaN: such values leave the sides unusable.
    if (!(sum - sum == 0) || !(m < kModerate) || !(radius < kModerate)) return;
    const float size = (hi.x - lo.x) + (hi.y - lo.y) + (hi.z - lo.z);
    const float slack = 1.01f * radius + 0.01f * size + (kMargin * m + 1e-18f);
    const Vec3f below = {c.x - slack, c.y - slack, c.z - slack};
    const Vec3f above = {c.x + slack, c.y + slack, c.z + slack};
    for (int32_t i = 0; i < n; ++i) {
        const Vec3f p = records[i].world;
        out.bits[i] = static_cast<uint8_t>((p.x < below.x) | (p.x > above.x) << 1 | (p.y < below.y) << 2 |
                                           (p.y > above.y) << 3 | (p.z < below.z) << 4 |
                                           (p.z > above.z) << 5);
    }
    out.usable = true;
}

}  // namespace tb
