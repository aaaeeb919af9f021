#include "geom/segment_bounds.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TUMBREL_SIDES_SSE2 1
#include <emmintrin.h>
#endif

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

PointBox BoxOfRecordsPlain(const RigitBody& body) {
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

bool SegmentBallMayMeetBox(Vec3f p0, Vec3f p1, const PointBox& box) {
    return BallMayMeetBox(BallOfSegment(p0, p1, box), box);
}

bool BallMayMeetTriangle(const SegmentBall& ball, Vec3f v0, Vec3f v1, Vec3f v2) {
    if (!ball.usable) return true;
    const float gx = Gap(Min(Min(v0.x, v1.x), v2.x), Max(Max(v0.x, v1.x), v2.x), ball.mid.x, ball.widen);
    const float gy = Gap(Min(Min(v0.y, v1.y), v2.y), Max(Max(v0.y, v1.y), v2.y), ball.mid.y, ball.widen);
    const float gz = Gap(Min(Min(v0.z, v1.z), v2.z), Max(Max(v0.z, v1.z), v2.z), ball.mid.z, ball.widen);
    return !(gx * gx + gy * gy + gz * gz > ball.limit2);
}

namespace {

// The records' box (lo, hi) and whether every coordinate summed stays
// finite (false also on overflow, which only makes the sides unusable).
struct RecordBox {
    Vec3f lo, hi;
    bool finite;
};

#ifdef TUMBREL_SIDES_SSE2
inline Vec3f Lanes3Of(__m128 v) {
    float f[4];
    _mm_storeu_ps(f, v);
    return {f[0], f[1], f[2]};
}

// A record's world position in lanes 0 to 2 (lane 3 reads the next float
// of the record, its local x, and is left out of every result).
inline __m128 WorldLanes(const VertexRecord& r) { return _mm_loadu_ps(&r.world.x); }
#endif

RecordBox BoxOfPoints(const VertexRecord* records, int32_t n) {
#ifdef TUMBREL_SIDES_SSE2
    __m128 lo = WorldLanes(records[0]), hi = lo, sum = _mm_setzero_ps();
    for (int32_t i = 0; i < n; ++i) {
        const __m128 p = WorldLanes(records[i]);
        lo = _mm_min_ps(p, lo);
        hi = _mm_max_ps(p, hi);
        sum = _mm_add_ps(sum, p);
    }
    const int finite = _mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(sum, sum), _mm_setzero_ps())) & 7;
    return {Lanes3Of(lo), Lanes3Of(hi), finite == 7};
#else
    Vec3f lo = records[0].world, hi = lo;
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Vec3f p = records[i].world;
        lo = {Min(lo.x, p.x), Min(lo.y, p.y), Min(lo.z, p.z)};
        hi = {Max(hi.x, p.x), Max(hi.y, p.y), Max(hi.z, p.z)};
        sum += (p.x + p.y) + p.z;
    }
    return {lo, hi, sum - sum == 0};
#endif
}

// Bits 0-2: below on x, y, z; bits 3-5: above.
void SideBits(const VertexRecord* records, int32_t n, Vec3f below, Vec3f above, uint8_t* bits) {
#ifdef TUMBREL_SIDES_SSE2
    const __m128 lo = _mm_setr_ps(below.x, below.y, below.z, 0.0f);
    const __m128 hi = _mm_setr_ps(above.x, above.y, above.z, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        const __m128 p = WorldLanes(records[i]);
        const int under = _mm_movemask_ps(_mm_cmplt_ps(p, lo)) & 7;
        const int over = _mm_movemask_ps(_mm_cmpgt_ps(p, hi)) & 7;
        bits[i] = static_cast<uint8_t>(under | over << 3);
    }
#else
    for (int32_t i = 0; i < n; ++i) {
        const Vec3f p = records[i].world;
        bits[i] = static_cast<uint8_t>((p.x < below.x) | (p.y < below.y) << 1 | (p.z < below.z) << 2 |
                                       (p.x > above.x) << 3 | (p.y > above.y) << 4 |
                                       (p.z > above.z) << 5);
    }
#endif
}

}  // namespace

void SidesOfRecords(const RigitBody& body, Vec3f c, float r, SphereSides& out) {
    constexpr float kModerate = 1e18f;  // no square of a difference overflows
    out.usable = false;
    const int32_t n = body.pointCount;
    if (n > kMaxSideRecords || n <= 0) return;
    const VertexRecord* records = body.vertices.data();
    const RecordBox box = BoxOfPoints(records, n);
    const float radius = std::fabs(r);
    const float m = Max(Max(Largest(box.lo), Largest(box.hi)), Largest(c));
    // Comparisons are false for NaN: such values leave the sides unusable.
    if (!box.finite || !(m < kModerate) || !(radius < kModerate)) return;
    const float size = (box.hi.x - box.lo.x) + (box.hi.y - box.lo.y) + (box.hi.z - box.lo.z);
    const float slack = 1.01f * radius + 0.01f * size + (kMargin * m + 1e-18f);
    const Vec3f below = {c.x - slack, c.y - slack, c.z - slack};
    const Vec3f above = {c.x + slack, c.y + slack, c.z + slack};
    SideBits(records, n, below, above, out.bits);
    out.usable = true;
}

PointBox BoxOfRecords(const RigitBody& body) {
#ifdef TUMBREL_SIDES_SSE2
    const int32_t n = static_cast<int32_t>(body.vertices.size());
    if (n == 0) return BoxOfRecordsPlain(body);
    // The same box; a coordinate that is not finite (or a sum of them that
    // overflows) leaves it marked not finite, and then no bound uses it.
    const RecordBox points = BoxOfPoints(body.vertices.data(), n);
    PointBox box;
    box.lo = points.lo;
    box.hi = points.hi;
    box.magnitude = Max(Largest(points.lo), Largest(points.hi));
    box.finite = points.finite;
    return box;
#else
    return BoxOfRecordsPlain(body);
#endif
}

}  // namespace tb
