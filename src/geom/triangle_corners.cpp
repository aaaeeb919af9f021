/*
 * Tests a segment against triangles whose corners are laid out as nine rows of floats, one column
 * per triangle, so that a group of triangles goes through the same arithmetic at once.
 * CornersOfBody gathers a body's world corners into a cache on the body and reuses it while
 * recordsVersion stays the same. The tests subtract the segment's start from the corners, form
 * three weights per triangle, reject by sign and size, and for the survivors compute the crossing
 * point and check that it lies between the ends. The plain, SSE2, AVX and sixteen-lane forms
 * repeat the same float operations in the same order, so a change to one must be made in the
 * others.
 */
#include "geom/triangle_corners.h"

#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// GCC and Clang define __SSE2__; MSVC has _M_X64 on 64-bit targets, where SSE2 is part of the
// architecture, and _M_IX86_FP of 2 or more on 32-bit ones built for it.
#define TUMBREL_LANES_SSE2 1
#include <emmintrin.h>
#endif

#include "geom/crossing_point.h"
#include "geom/wide_lanes.h"
#include "math/lowest_set_bit.h"
#include "world/body.h"

namespace tb {

// Copies count triangles, three corners each in order, into the caller's storage and returns a
// view of it. The view holds a raw pointer, so it ends when storage is resized, assigned again or
// destroyed.
TriangleCorners LayOutCorners(const Vec3f* corners, int32_t count, std::vector<float>& storage) {
    // Rounded up to whole groups so that a full load at the last group stays inside its row. In
    // groups of four, 5 triangles give a stride of 8 and 72 floats in all.
    const int32_t stride = (count + kCornerLanes - 1) / kCornerLanes * kCornerLanes;
    storage.assign(static_cast<std::size_t>(9 * stride), 0.0f);
    for (int32_t t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            const Vec3f v = corners[3 * t + k];
            // Row 3 * k + axis, column t. With a stride of 8, the y of corner 2 of triangle 4 is
            // in row 7, at float 7 * 8 + 4 = 60.
            storage[(3 * k) * stride + t] = v.x;
            storage[(3 * k + 1) * stride + t] = v.y;
            storage[(3 * k + 2) * stride + t] = v.z;
        }
    }
    return {storage.data(), stride, count};
}

namespace {

// Layout of the body's corner cache: the records' box, whether the box was
// taken at the cache's version, whether the mesh is thin along its own
// axes, then the rows.
constexpr int32_t kBoxFloats = 8;  // lo, hi, magnitude, finite
// The flag follows the eight box floats. It is apart from the version because the box is taken
// later than the rows, and not until a caller asks for one.
constexpr int32_t kBoxTaken = 8;
constexpr int32_t kThin = 9;
// The first row starts here; CornerCache's size and CornersOfBody's row pointer must both use this
// offset.
constexpr int32_t kHeadFloats = 12;

// Writes the box as plain floats, the finite flag as 1 or 0, in the order LoadBox reads them back.
void StoreBox(const PointBox& box, float* out) {
    const float values[kBoxFloats] = {box.lo.x, box.lo.y, box.lo.z, box.hi.x, box.hi.y, box.hi.z,
                                      box.magnitude, box.finite ? 1.0f : 0.0f};
    for (int32_t i = 0; i < kBoxFloats; ++i) out[i] = values[i];
}

PointBox LoadBox(const float* in) {
    PointBox box;
    box.lo = {in[0], in[1], in[2]};
    box.hi = {in[3], in[4], in[5]};
    box.magnitude = in[6];
    box.finite = in[7] != 0.0f;
    return box;
}

// Thinner than the radius along a local axis (false for NaN extents).
bool LocallyThin(const RigitBody& body) {
    // The first vertex seeds the extents below, so there must be one.
    if (body.vertices.empty()) return false;
    Vec3f lo = body.vertices[0].local, hi = lo;
    for (const VertexRecord& v : body.vertices) {
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate is passed
        // over as long as some vertex has a number on that axis.
        lo = {std::fmin(lo.x, v.local.x), std::fmin(lo.y, v.local.y), std::fmin(lo.z, v.local.z)};
        hi = {std::fmax(hi.x, v.local.x), std::fmax(hi.y, v.local.y), std::fmax(hi.z, v.local.z)};
    }
    const float thinnest = std::fmin(std::fmin(hi.x - lo.x, hi.y - lo.y), hi.z - lo.z);
    // Strictly less: local extents of 4, 4 and 0.5 are thin for a radius of 1, but not for a
    // radius of 0.5.
    return thinnest < body.radius;
}

// Sizes the cache and leaves its rows to be gathered. Zeroing everything also clears the box flag.
// Thinness is taken here because it depends on the local positions and the radius, not on the
// world positions that change with recordsVersion.
void MakeCornerCache(RigitBody& body, std::size_t size) {
    body.cornerCache.assign(size, 0.0f);
    body.cornerCache[kThin] = LocallyThin(body) ? 1.0f : 0.0f;
    // A value that differs from the current version, so the next CornersOfBody gathers the rows
    // instead of trusting the zeros.
    body.cornerCacheVersion = body.recordsVersion - 1;
}

// The cache at its size for the body's mesh, made (with the thinness) when
// the size changes.
inline std::vector<float>& CornerCache(RigitBody& body, int32_t stride) {
    const std::size_t size = static_cast<std::size_t>(kHeadFloats + 9 * stride);
    // The size follows the stride, not the exact count: in groups of four, 5 and 8 triangles both
    // need 12 + 72 = 84 floats and do not remake the cache. Remaking it may move the floats, which
    // ends views handed out before.
    if (body.cornerCache.size() != size) MakeCornerCache(body, size);
    return body.cornerCache;
}

}  // namespace

// Returns the body's corners in rows and, when box is not null, the box of its records. Whoever
// writes world positions must change recordsVersion, or the old corners and box are returned. The
// view points into the body's cache: a later call may rewrite it in place or, at another size,
// move it.
TriangleCorners CornersOfBody(RigitBody& body, PointBox* box) {
    const int32_t n = body.triangleCount;
    const int32_t stride = (n + kCornerLanes - 1) / kCornerLanes * kCornerLanes;
    std::vector<float>& cache = CornerCache(body, stride);
    if (body.cornerCacheVersion != body.recordsVersion) {
        // Later gatherings write the columns again, the padding ones with
        // zeros.
        cache[kBoxTaken] = 0.0f;
        float* rows = cache.data() + kHeadFloats;
        // Whole-group loads read the padding too. If the count falls from 8 to 5 within one
        // stride, columns 5 to 7 would otherwise keep the corners of triangles that are gone.
        for (int32_t r = 0; r < 9; ++r)
            for (int32_t t = n; t < stride; ++t) rows[r * stride + t] = 0.0f;
        const VertexRecord* records = body.vertices.data();
        const TriangleIndices* triangles = body.triangles.data();
        for (int32_t t = 0; t < n; ++t) {
            // Walks down the triangle's column: x, y and z are one stride apart, and each further
            // corner starts three strides on.
            float* column = rows + t;
            for (int k = 0; k < 3; ++k) {
                // The indices are used unchecked and must lie within the body's vertex records.
                const Vec3f v = records[triangles[t].i[k]].world;
                column[0] = v.x;
                column[stride] = v.y;
                column[2 * stride] = v.z;
                column += 3 * stride;
            }
        }
        // Stamped after the rows are complete. The box flag was cleared above, so a box from the
        // earlier positions cannot be returned under this version.
        body.cornerCacheVersion = body.recordsVersion;
    }
    if (box) {
        // The box is computed at the first request after a gathering, then read back from the
        // cache until the records change.
        if (cache[kBoxTaken] == 0.0f) {
            StoreBox(BoxOfRecords(body), cache.data());
            cache[kBoxTaken] = 1.0f;
        }
        *box = LoadBox(cache.data());
    }
    return {cache.data() + kHeadFloats, stride, n};
}

// Reads the flag kept in the cache's head. The body is not const because the cache may have to be
// made here; its rows then wait for CornersOfBody.
bool ThinAlongItsAxes(RigitBody& body) {
    const int32_t stride = (body.triangleCount + kCornerLanes - 1) / kCornerLanes * kCornerLanes;
    return CornerCache(body, stride)[kThin] != 0.0f;
}

namespace {

// An absolute bound on the weights. They are triple products of lengths, so they grow with the
// cube of the scene's scale and this bound does not follow.
constexpr float kTinyWeight = 0.0000001f;

// Lanes below `count`.
uint32_t LiveLanes(const TriangleCorners& c, int32_t first) {
    // With 6 triangles and first = 4, two lanes are live and the mask is (1 << 2) - 1 = 3. The
    // bits of padding columns are dropped this way.
    const int32_t live = c.count - first;
    return live >= 4 ? 0xFu : live <= 0 ? 0u : (1u << live) - 1u;
}

// Dot(Cross(d, a), b), as the scalar test writes it.
inline float TripleOf(Vec3f d, Vec3f a, Vec3f b) { return Dot(Cross(d, a), b); }

// The weight of each corner is the triple product of d with the other two corners, seen from p0;
// three weights of one sign mean the line passes inside. For p0 = (0,0,-1), p1 = (0,0,1) and
// corners (1,0,0), (-1,1,0), (-1,-1,0) the weights are 4, 2 and 2.
void PlainWeights(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, float w[3][4]) {
    const Vec3f d = p1 - p0;
    for (int lane = 0; lane < 4; ++lane) {
        const int32_t t = first + lane;
        const Vec3f a0 = CornerOf(c, t, 0) - p0;
        const Vec3f a1 = CornerOf(c, t, 1) - p0;
        const Vec3f a2 = CornerOf(c, t, 2) - p0;
        // The pairs go round as 1-2, 2-0, 0-1. Swapping the two corners of one pair would flip
        // that weight's sign and make inside lines look outside.
        w[0][lane] = TripleOf(d, a1, a2);
        w[1][lane] = TripleOf(d, a2, a0);
        w[2][lane] = TripleOf(d, a0, a1);
    }
}

#ifdef TUMBREL_LANES_SSE2

// One coordinate per register, four triangles side by side; a point of the segment is held as the
// same value in every lane.
struct Lanes3 {
    __m128 x, y, z;
};

// Corner k of four triangles, less p0. The loads are unaligned because the rows are not kept at
// 16-byte boundaries, and they need first + 3 below the stride.
inline Lanes3 CornerLanes(const TriangleCorners& c, int32_t first, int k, const Lanes3& p0) {
    return {_mm_sub_ps(_mm_loadu_ps(c.rows + (3 * k) * c.stride + first), p0.x),
            _mm_sub_ps(_mm_loadu_ps(c.rows + (3 * k + 1) * c.stride + first), p0.y),
            _mm_sub_ps(_mm_loadu_ps(c.rows + (3 * k + 2) * c.stride + first), p0.z)};
}

// Dot(Cross(d, a), b) in every lane: the cross product's components as
// Cross writes them, then the dot product summed left to right.
inline __m128 TripleLanes(const Lanes3& d, const Lanes3& a, const Lanes3& b) {
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(d.y, a.z), _mm_mul_ps(d.z, a.y));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(d.z, a.x), _mm_mul_ps(d.x, a.z));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(d.x, a.y), _mm_mul_ps(d.y, a.x));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, b.x), _mm_mul_ps(cy, b.y)), _mm_mul_ps(cz, b.z));
}

// Triangles first..first+3 against the segment from p along d: their
// corners less p and their three weights, lane by lane.
struct GroupWeights {
    // Kept with the weights because the crossing point is built from these same differences.
    Lanes3 a0, a1, a2;
    __m128 w[3];
};

// Takes d and p already spread over the lanes, so that loops over many groups do it once.
inline GroupWeights WeighGroup(const TriangleCorners& c, int32_t first, const Lanes3& d, const Lanes3& p) {
    GroupWeights g{CornerLanes(c, first, 0, p), CornerLanes(c, first, 1, p), CornerLanes(c, first, 2, p), {}};
    g.w[0] = TripleLanes(d, g.a1, g.a2);
    g.w[1] = TripleLanes(d, g.a2, g.a0);
    g.w[2] = TripleLanes(d, g.a0, g.a1);
    return g;
}

// For callers that look at a single group: spreads the segment over the lanes and passes on the
// weights without the corners.
inline void VectorWeights(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, __m128 w[3]) {
    const Vec3f dd = p1 - p0;
    const Lanes3 d = {_mm_set1_ps(dd.x), _mm_set1_ps(dd.y), _mm_set1_ps(dd.z)};
    const Lanes3 p = {_mm_set1_ps(p0.x), _mm_set1_ps(p0.y), _mm_set1_ps(p0.z)};
    const GroupWeights g = WeighGroup(c, first, d, p);
    for (int k = 0; k < 3; ++k) w[k] = g.w[k];
}

#endif

}  // namespace

namespace {

// Writes the weights of all four lanes, rejected and padding ones included, and returns the live
// lanes that pass both rejections.
uint32_t PlainLanes(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, float w[3][4]) {
    PlainWeights(c, first, p0, p1, w);
    uint32_t mask = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const float w0 = w[0][lane], w1 = w[1][lane], w2 = w[2][lane];
        // A zero counts as neither sign, so a line through an edge or a corner stays: (0, 2, 3) is
        // kept, (-1, 2, 3) is not. NaN also compares false here and in isTiny, so a NaN weight
        // alone rejects nothing.
        const bool anyNegative = w0 < 0 || w1 < 0 || w2 < 0;
        const bool anyPositive = w0 > 0 || w1 > 0 || w2 > 0;
        if (anyNegative && anyPositive) continue;
        auto isTiny = [](float x) { return -kTinyWeight < x && x < kTinyWeight; };
        // Drops flat triangles and lines almost in the plane. It also protects the division that
        // follows: weights of one sign with at least one not tiny cannot sum to zero.
        if (isTiny(w0) && isTiny(w1) && isTiny(w2)) continue;
        mask |= 1u << lane;
    }
    return mask & LiveLanes(c, first);
}

}  // namespace

uint32_t LanesThatMayCrossPlain(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1) {
    float w[3][4];
    return PlainLanes(c, first, p0, p1, w);
}

// LanesThatMayCrossPlain limited to the triangles whose own box the ball may reach. weights may be
// null; otherwise it takes 12 floats, weight k of a lane at 4 * k + lane.
uint32_t LanesThatMayCrossInBallPlain(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1,
                                      const SegmentBall& ball, float* weights) {
    uint32_t inBall = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const int32_t t = first + lane;
        if (BallMayMeetTriangle(ball, CornerOf(c, t, 0), CornerOf(c, t, 1), CornerOf(c, t, 2)))
            inBall |= 1u << lane;
    }
    inBall &= LiveLanes(c, first);
    // Returning here saves the triple products and leaves weights unwritten, so a caller may read
    // them only after a nonzero mask.
    if (inBall == 0) return 0;
    float w[3][4];
    const uint32_t kept = PlainLanes(c, first, p0, p1, w);
    if (weights) {
        for (int k = 0; k < 3; ++k)
            for (int lane = 0; lane < 4; ++lane) weights[4 * k + lane] = w[k][lane];
    }
    return inBall & kept;
}

// Bit t stands for triangle t, so at most 64 triangles fit. weights may be null; otherwise it
// needs 3 * stride floats, since whole groups are written, padding included.
uint64_t TrianglesThatMayCrossPlain(const TriangleCorners& c, Vec3f p0, Vec3f p1, float* weights) {
    uint64_t mask = 0;
    for (int32_t first = 0; first < c.count; first += kCornerLanes) {
        float w[3][4];
        // Lane bits move up to triangle numbers: lane 1 of the group at 8 becomes bit 9.
        mask |= static_cast<uint64_t>(PlainLanes(c, first, p0, p1, w)) << first;
        if (weights) {
            for (int k = 0; k < 3; ++k)
                for (int lane = 0; lane < 4; ++lane) weights[k * c.stride + first + lane] = w[k][lane];
        }
    }
    return mask;
}


// Collects the triangles that pass the weight tests, then lets LaneCrosses decide each one from
// its stored weights. Stops at two crossings, the lowest triangle numbers first. The stride must
// not exceed kMaxCornerTriangles.
LaneCrossings FirstCrossingsInLanesPlain(const TriangleCorners& c, Vec3f p0, Vec3f p1) {
    LaneCrossings out{};
    float w[3 * kMaxCornerTriangles];
    // mask &= mask - 1 clears the lowest set bit: 10100 gives triangle 2, then 10000 gives
    // triangle 4.
    for (uint64_t mask = TrianglesThatMayCrossPlain(c, p0, p1, w); mask != 0; mask &= mask - 1) {
        const int32_t t = LowestSetBit(mask);
        Vec3f x;
        if (!LaneCrosses(c, t, p0, p1, w[t], w[c.stride + t], w[2 * c.stride + t], &x)) continue;
        out.index[out.count] = t;
        out.point[out.count] = x;
        if (++out.count == 2) break;
    }
    return out;
}

#ifdef TUMBREL_LANES_SSE2

namespace {

// The rejections of the scalar test, lane by lane, from the three weights.
inline uint32_t KeptLanes(const __m128 w[3]) {
    const __m128 zero = _mm_setzero_ps();
    // These comparisons are false for NaN, so a lane with a NaN weight is kept, as in PlainLanes.
    const __m128 negative = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(w[0], zero), _mm_cmplt_ps(w[1], zero)),
                                      _mm_cmplt_ps(w[2], zero));
    const __m128 positive = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(w[0], zero), _mm_cmpgt_ps(w[1], zero)),
                                      _mm_cmpgt_ps(w[2], zero));
    // -tiny < x < tiny holds exactly when |x| < tiny (both false for NaN).
    const __m128 tiny = _mm_set1_ps(kTinyWeight);
    // Clearing the sign bit gives the absolute value.
    const __m128 noSign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    auto isTiny = [&](__m128 x) { return _mm_cmplt_ps(_mm_and_ps(x, noSign), tiny); };
    const __m128 allTiny = _mm_and_ps(_mm_and_ps(isTiny(w[0]), isTiny(w[1])), isTiny(w[2]));
    const __m128 rejected = _mm_or_ps(_mm_and_ps(negative, positive), allTiny);
    // movemask takes one bit per lane from the rejected ones; the complement keeps the others.
    // Lanes 1 and 3 rejected give 1010, which leaves 0101.
    return ~static_cast<uint32_t>(_mm_movemask_ps(rejected)) & 0xFu;
}

}  // namespace

uint32_t LanesThatMayCross(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1) {
    __m128 w[3];
    VectorWeights(c, first, p0, p1, w);
    return KeptLanes(w) & LiveLanes(c, first);
}

uint32_t LanesThatMayCrossInBall(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1,
                                 const SegmentBall& ball, float* weights) {
    // An unusable ball skips nothing: the live lanes then go straight to the weights.
    uint32_t inBall = LiveLanes(c, first);
    if (ball.usable) {
        // Gap(lo, hi, x, w) = Max(0, Max((lo - w) - x, x - (hi + w))) per
        // axis, Min and Max as BallMayMeetTriangle takes them.
        const __m128 widen = _mm_set1_ps(ball.widen);
        const float mid[3] = {ball.mid.x, ball.mid.y, ball.mid.z};
        __m128 sum = _mm_setzero_ps();
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 v0 = _mm_loadu_ps(c.rows + axis * c.stride + first);
            const __m128 v1 = _mm_loadu_ps(c.rows + (3 + axis) * c.stride + first);
            const __m128 v2 = _mm_loadu_ps(c.rows + (6 + axis) * c.stride + first);
            const __m128 lo = _mm_min_ps(_mm_min_ps(v1, v0), v2);
            const __m128 hi = _mm_max_ps(_mm_max_ps(v1, v0), v2);
            const __m128 x = _mm_set1_ps(mid[axis]);
            // On each axis at most one of the two is positive, and it is the distance from the
            // ball's centre to the widened box. For a box from 2 to 3, a centre at 0 and no
            // widening they are 2 and -3, so the gap is 2.
            const __m128 below = _mm_sub_ps(_mm_sub_ps(lo, widen), x);
            const __m128 above = _mm_sub_ps(x, _mm_add_ps(hi, widen));
            // _mm_max_ps returns its second operand when one is NaN, so with zero last a NaN gap
            // counts as no gap.
            const __m128 gap = _mm_max_ps(_mm_max_ps(above, below), _mm_setzero_ps());
            const __m128 g2 = _mm_mul_ps(gap, gap);
            sum = axis == 0 ? g2 : _mm_add_ps(sum, g2);
        }
        // Strictly greater, so a triangle exactly at the limit stays. Gaps of 2, 0 and 0 sum to 4,
        // which is beyond a limit2 of 1.
        const __m128 beyond = _mm_cmpgt_ps(sum, _mm_set1_ps(ball.limit2));
        inBall &= ~static_cast<uint32_t>(_mm_movemask_ps(beyond)) & 0xFu;
    }
    // As in the plain form, weights stay unwritten on this return.
    if (inBall == 0) return 0;
    __m128 w[3];
    VectorWeights(c, first, p0, p1, w);
    if (weights) {
        for (int k = 0; k < 3; ++k) _mm_storeu_ps(weights + 4 * k, w[k]);
    }
    return inBall & KeptLanes(w);
}

// Weighs every group and branches on no result. The mask and the layout of weights are those of
// TrianglesThatMayCrossPlain.
uint64_t TrianglesThatMayCross(const TriangleCorners& c, Vec3f p0, Vec3f p1, float* weights) {
    const Vec3f dd = p1 - p0;
    const Lanes3 d = {_mm_set1_ps(dd.x), _mm_set1_ps(dd.y), _mm_set1_ps(dd.z)};
    const Lanes3 p = {_mm_set1_ps(p0.x), _mm_set1_ps(p0.y), _mm_set1_ps(p0.z)};
    uint64_t mask = 0;
    for (int32_t first = 0; first < c.count; first += kCornerLanes) {
        const GroupWeights g = WeighGroup(c, first, d, p);
        mask |= static_cast<uint64_t>(KeptLanes(g.w) & LiveLanes(c, first)) << first;
        if (weights) {
            for (int k = 0; k < 3; ++k) _mm_storeu_ps(weights + k * c.stride + first, g.w[k]);
        }
    }
    return mask;
}

namespace {

// Triangles first..first+3 against the segment: the lanes that cross it,
// their points written to hits. CrossingPastTests for the four lanes at
// once, each lane its operations in its order: f, the point p0 + (w0 f) a0
// + (w1 f) a1 + (w2 f) a2 and (p1 - X) . (p0 - X) <= 0. The lanes not kept
// are computed too and never read.
inline uint32_t CrossGroupOfFour(const TriangleCorners& c, int32_t first, const Lanes3& d, const Lanes3& p,
                                 const Lanes3& end, float hits[3][kMaxCornerTriangles]) {
    const GroupWeights g = WeighGroup(c, first, d, p);
    const Lanes3& a0 = g.a0;
    const Lanes3& a1 = g.a1;
    const Lanes3& a2 = g.a2;
    const __m128* w = g.w;
    const uint32_t kept = KeptLanes(w) & LiveLanes(c, first);
    // Scales the weights to sum to 1: 4, 2 and 2 become 0.5, 0.25 and 0.25. A padding or rejected
    // lane may divide by zero here; kept leaves its result out.
    const __m128 f = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(_mm_add_ps(w[0], w[1]), w[2]));
    const __m128 f0 = _mm_mul_ps(w[0], f), f1 = _mm_mul_ps(w[1], f), f2 = _mm_mul_ps(w[2], f);
    // Summed from the start point in this fixed order; another grouping would round differently
    // and part from the other forms.
    auto hitAlong = [&](__m128 start, __m128 b0, __m128 b1, __m128 b2) {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(start, _mm_mul_ps(f0, b0)), _mm_mul_ps(f1, b1)),
                          _mm_mul_ps(f2, b2));
    };
    const __m128 hx = hitAlong(p.x, a0.x, a1.x, a2.x);
    const __m128 hy = hitAlong(p.y, a0.y, a1.y, a2.y);
    const __m128 hz = hitAlong(p.z, a0.z, a1.z, a2.z);
    // The vectors from X to the two ends point opposite ways when X lies between them, so their
    // dot product is then negative; at an end it is zero. With the ends at z = -1 and 1 and X at
    // the origin it is -1.
    const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(end.x, hx), _mm_sub_ps(p.x, hx)),
                                               _mm_mul_ps(_mm_sub_ps(end.y, hy), _mm_sub_ps(p.y, hy))),
                                    _mm_mul_ps(_mm_sub_ps(end.z, hz), _mm_sub_ps(p.z, hz)));
    // False for NaN. A lane that a NaN weight carried past KeptLanes has a NaN point as well and
    // is dropped here.
    const uint32_t onSegment = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(along, _mm_setzero_ps())));
    // All four lanes are stored, so hits needs room up to the stride; the returned bits tell which
    // columns are crossings.
    _mm_storeu_ps(hits[0] + first, hx);
    _mm_storeu_ps(hits[1] + first, hy);
    _mm_storeu_ps(hits[2] + first, hz);
    return kept & onSegment;
}

// The first two crossings, in triangle order.
inline LaneCrossings CrossingsOfMask(uint64_t crossed, const float hits[3][kMaxCornerTriangles]) {
    LaneCrossings out{};
    // A mask of 101001 gives triangles 0 and 3 and leaves out 5. Columns of hits whose bit is
    // clear are not read.
    for (; crossed != 0 && out.count < 2; crossed &= crossed - 1) {
        const int32_t t = LowestSetBit(crossed);
        out.index[out.count] = t;
        out.point[out.count] = {hits[0][t], hits[1][t], hits[2][t]};
        ++out.count;
    }
    return out;
}

}  // namespace

#ifdef TUMBREL_WIDE_LANES
namespace {

struct Lanes3x8 {
    __m256 x, y, z;
};

// CornerLanes for eight triangles; first + 7 must be below the stride, which FirstCrossingsAvx
// checks before each group.
TUMBREL_WIDE inline Lanes3x8 CornerLanes8(const TriangleCorners& c, int32_t first, int k, const Lanes3x8& p0) {
    return {_mm256_sub_ps(_mm256_loadu_ps(c.rows + (3 * k) * c.stride + first), p0.x),
            _mm256_sub_ps(_mm256_loadu_ps(c.rows + (3 * k + 1) * c.stride + first), p0.y),
            _mm256_sub_ps(_mm256_loadu_ps(c.rows + (3 * k + 2) * c.stride + first), p0.z)};
}

TUMBREL_WIDE inline __m256 TripleLanes8(const Lanes3x8& d, const Lanes3x8& a, const Lanes3x8& b) {
    // Multiplications and subtractions stay separate, as in TripleLanes: a fused multiply-add
    // rounds once instead of twice and could change a weight's last bits, and with them its sign.
    const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(d.y, a.z), _mm256_mul_ps(d.z, a.y));
    const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(d.z, a.x), _mm256_mul_ps(d.x, a.z));
    const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(d.x, a.y), _mm256_mul_ps(d.y, a.x));
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, b.x), _mm256_mul_ps(cy, b.y)), _mm256_mul_ps(cz, b.z));
}

TUMBREL_WIDE inline uint32_t KeptLanes8(const __m256 w[3]) {
    const __m256 zero = _mm256_setzero_ps();
    // The ordered, quiet comparisons: false for NaN, as SSE2's.
    const __m256 negative =
        _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(w[0], zero, _CMP_LT_OQ), _mm256_cmp_ps(w[1], zero, _CMP_LT_OQ)),
                     _mm256_cmp_ps(w[2], zero, _CMP_LT_OQ));
    const __m256 positive =
        _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(w[0], zero, _CMP_GT_OQ), _mm256_cmp_ps(w[1], zero, _CMP_GT_OQ)),
                     _mm256_cmp_ps(w[2], zero, _CMP_GT_OQ));
    const __m256 tiny = _mm256_set1_ps(kTinyWeight);
    const __m256 noSign = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 tiny0 = _mm256_cmp_ps(_mm256_and_ps(w[0], noSign), tiny, _CMP_LT_OQ);
    const __m256 tiny1 = _mm256_cmp_ps(_mm256_and_ps(w[1], noSign), tiny, _CMP_LT_OQ);
    const __m256 tiny2 = _mm256_cmp_ps(_mm256_and_ps(w[2], noSign), tiny, _CMP_LT_OQ);
    const __m256 allTiny = _mm256_and_ps(_mm256_and_ps(tiny0, tiny1), tiny2);
    const __m256 rejected = _mm256_or_ps(_mm256_and_ps(negative, positive), allTiny);
    return ~static_cast<uint32_t>(_mm256_movemask_ps(rejected)) & 0xFFu;
}

TUMBREL_WIDE inline __m256 HitAlong8(__m256 start, __m256 f0, __m256 b0, __m256 f1, __m256 b1, __m256 f2,
                                     __m256 b2) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(start, _mm256_mul_ps(f0, b0)), _mm256_mul_ps(f1, b1)),
                         _mm256_mul_ps(f2, b2));
}

// Runs groups of eight while a whole one fits in the stride, then a group of four for what is
// left. The crossings are read from the mask at the end, so triangle order holds across both
// widths.
TUMBREL_WIDE LaneCrossings FirstCrossingsAvx(const TriangleCorners& c, Vec3f p0, Vec3f p1) {
    const Vec3f dd = p1 - p0;
    const Lanes3x8 d = {_mm256_set1_ps(dd.x), _mm256_set1_ps(dd.y), _mm256_set1_ps(dd.z)};
    const Lanes3x8 p = {_mm256_set1_ps(p0.x), _mm256_set1_ps(p0.y), _mm256_set1_ps(p0.z)};
    const Lanes3x8 end = {_mm256_set1_ps(p1.x), _mm256_set1_ps(p1.y), _mm256_set1_ps(p1.z)};
    float hits[3][kMaxCornerTriangles];
    uint64_t crossed = 0;
    int32_t first = 0;
    // With 12 triangles and a stride of 12, one group of eight runs and triangles 8 to 11 are
    // left. With 5 triangles the stride of 8 holds them all in one group.
    for (; first < c.count && first + 8 <= c.stride; first += 8) {
        const Lanes3x8 a0 = CornerLanes8(c, first, 0, p);
        const Lanes3x8 a1 = CornerLanes8(c, first, 1, p);
        const Lanes3x8 a2 = CornerLanes8(c, first, 2, p);
        __m256 w[3];
        w[0] = TripleLanes8(d, a1, a2);
        w[1] = TripleLanes8(d, a2, a0);
        w[2] = TripleLanes8(d, a0, a1);
        const int32_t live = c.count - first;
        // The loop condition makes live at least 1, and shifting by fewer than 8 leaves the bits
        // of the real triangles.
        const uint32_t liveMask = live >= 8 ? 0xFFu : (1u << live) - 1u;
        const uint32_t kept = KeptLanes8(w) & liveMask;
        const __m256 f = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(_mm256_add_ps(w[0], w[1]), w[2]));
        const __m256 f0 = _mm256_mul_ps(w[0], f), f1 = _mm256_mul_ps(w[1], f), f2 = _mm256_mul_ps(w[2], f);
        const __m256 hx = HitAlong8(p.x, f0, a0.x, f1, a1.x, f2, a2.x);
        const __m256 hy = HitAlong8(p.y, f0, a0.y, f1, a1.y, f2, a2.y);
        const __m256 hz = HitAlong8(p.z, f0, a0.z, f1, a1.z, f2, a2.z);
        const __m256 along = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(end.x, hx), _mm256_sub_ps(p.x, hx)),
                          _mm256_mul_ps(_mm256_sub_ps(end.y, hy), _mm256_sub_ps(p.y, hy))),
            _mm256_mul_ps(_mm256_sub_ps(end.z, hz), _mm256_sub_ps(p.z, hz)));
        const uint32_t onSegment =
            static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(along, _mm256_setzero_ps(), _CMP_LE_OQ)));
        crossed |= static_cast<uint64_t>(kept & onSegment) << first;
        _mm256_storeu_ps(hits[0] + first, hx);
        _mm256_storeu_ps(hits[1] + first, hy);
        _mm256_storeu_ps(hits[2] + first, hz);
    }
    // The stride is a multiple of the group of four, so at most one such group remains, and its
    // load stays inside the rows.
    if (first < c.count) {
        const Lanes3 d4 = {_mm_set1_ps(dd.x), _mm_set1_ps(dd.y), _mm_set1_ps(dd.z)};
        const Lanes3 p4 = {_mm_set1_ps(p0.x), _mm_set1_ps(p0.y), _mm_set1_ps(p0.z)};
        const Lanes3 end4 = {_mm_set1_ps(p1.x), _mm_set1_ps(p1.y), _mm_set1_ps(p1.z)};
        crossed |= static_cast<uint64_t>(CrossGroupOfFour(c, first, d4, p4, end4, hits)) << first;
    }
    return CrossingsOfMask(crossed, hits);
}

}  // namespace
#endif

#ifdef TUMBREL_SIXTEEN_LANES
namespace {

struct Lanes3x16 {
    __m512 x, y, z;
};

// Corner k of the live triangles less p0; dead lanes load zeros and never
// read past the rows.
TUMBREL_SIXTEEN inline Lanes3x16 CornerLanes16(const TriangleCorners& c, int32_t first, __mmask16 live, int k,
                                               const Lanes3x16& p0) {
    // The masked loads let a group start at any multiple of sixteen although the rows are padded
    // to a smaller group: with a stride of 12, just 12 floats of each row are read.
    return {_mm512_sub_ps(_mm512_maskz_loadu_ps(live, c.rows + (3 * k) * c.stride + first), p0.x),
            _mm512_sub_ps(_mm512_maskz_loadu_ps(live, c.rows + (3 * k + 1) * c.stride + first), p0.y),
            _mm512_sub_ps(_mm512_maskz_loadu_ps(live, c.rows + (3 * k + 2) * c.stride + first), p0.z)};
}

TUMBREL_SIXTEEN inline __m512 TripleLanes16(const Lanes3x16& d, const Lanes3x16& a, const Lanes3x16& b) {
    const __m512 cx = _mm512_sub_ps(_mm512_mul_ps(d.y, a.z), _mm512_mul_ps(d.z, a.y));
    const __m512 cy = _mm512_sub_ps(_mm512_mul_ps(d.z, a.x), _mm512_mul_ps(d.x, a.z));
    const __m512 cz = _mm512_sub_ps(_mm512_mul_ps(d.x, a.y), _mm512_mul_ps(d.y, a.x));
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(cx, b.x), _mm512_mul_ps(cy, b.y)), _mm512_mul_ps(cz, b.z));
}

// |x| < tiny lane by lane (false for NaN).
TUMBREL_SIXTEEN inline __mmask16 TinyLanes16(__m512 x) {
    // The absolute value is taken on integer lanes: the AND clears the sign bit, and the casts
    // leave the bits unchanged.
    const __m512i noSign = _mm512_set1_epi32(0x7FFFFFFF);
    const __m512 size = _mm512_castsi512_ps(_mm512_and_epi32(_mm512_castps_si512(x), noSign));
    return _mm512_cmp_ps_mask(size, _mm512_set1_ps(kTinyWeight), _CMP_LT_OQ);
}

// KeptLanes with mask registers: the same ordered, quiet comparisons.
TUMBREL_SIXTEEN inline __mmask16 KeptLanes16(const __m512 w[3]) {
    const __m512 zero = _mm512_setzero_ps();
    const __mmask16 negative = _mm512_cmp_ps_mask(w[0], zero, _CMP_LT_OQ) |
                               _mm512_cmp_ps_mask(w[1], zero, _CMP_LT_OQ) |
                               _mm512_cmp_ps_mask(w[2], zero, _CMP_LT_OQ);
    const __mmask16 positive = _mm512_cmp_ps_mask(w[0], zero, _CMP_GT_OQ) |
                               _mm512_cmp_ps_mask(w[1], zero, _CMP_GT_OQ) |
                               _mm512_cmp_ps_mask(w[2], zero, _CMP_GT_OQ);
    const __mmask16 allTiny = TinyLanes16(w[0]) & TinyLanes16(w[1]) & TinyLanes16(w[2]);
    // The complement is computed as an int, so the cast cuts it back to sixteen bits. Dead lanes
    // may come out set; the caller removes them with live.
    return static_cast<__mmask16>(~((negative & positive) | allTiny));
}

TUMBREL_SIXTEEN inline __m512 HitAlong16(__m512 start, __m512 f0, __m512 b0, __m512 f1, __m512 b1, __m512 f2,
                                         __m512 b2) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(start, _mm512_mul_ps(f0, b0)), _mm512_mul_ps(f1, b1)),
                         _mm512_mul_ps(f2, b2));
}

// The crossings of one group (crossed lanes, from triangle `first` on)
// added to out in lane order until it holds two: each crossed lane's point
// packed into lane 0 of the registers, without a trip through memory.
TUMBREL_SIXTEEN inline void TakeCrossings16(__mmask16 crossed, int32_t first, __m512 hx, __m512 hy, __m512 hz,
                                            LaneCrossings& out) {
    // Clearing the lowest bit each time brings the next crossed lane to the front of the compress.
    // For first = 16 and crossed = 0110 the indices are 17, then 18. out.count carries over from
    // earlier groups, so two is the limit for the whole call.
    for (; crossed != 0 && out.count < 2; crossed &= static_cast<__mmask16>(crossed - 1)) {
        out.index[out.count] = first + LowestSetBit(crossed);
        out.point[out.count] = {_mm512_cvtss_f32(_mm512_maskz_compress_ps(crossed, hx)),
                                _mm512_cvtss_f32(_mm512_maskz_compress_ps(crossed, hy)),
                                _mm512_cvtss_f32(_mm512_maskz_compress_ps(crossed, hz))};
        ++out.count;
    }
}

// FirstCrossingsAvx sixteen triangles at a time: a cube's twelve in one
// group. Groups after the one that gives the second crossing are not
// weighed: only the first two count.
TUMBREL_SIXTEEN LaneCrossings FirstCrossings16(const TriangleCorners& c, Vec3f p0, Vec3f p1) {
    const Vec3f dd = p1 - p0;
    const Lanes3x16 d = {_mm512_set1_ps(dd.x), _mm512_set1_ps(dd.y), _mm512_set1_ps(dd.z)};
    const Lanes3x16 p = {_mm512_set1_ps(p0.x), _mm512_set1_ps(p0.y), _mm512_set1_ps(p0.z)};
    const Lanes3x16 end = {_mm512_set1_ps(p1.x), _mm512_set1_ps(p1.y), _mm512_set1_ps(p1.z)};
    LaneCrossings out{};
    // Leaving the loop early cannot change the answer, because the groups run in ascending
    // triangle order and the crossings of a group are taken in lane order.
    for (int32_t first = 0; first < c.count && out.count < 2; first += 16) {
        const __mmask16 live = LiveLanes16(c.count - first);
        const Lanes3x16 a0 = CornerLanes16(c, first, live, 0, p);
        const Lanes3x16 a1 = CornerLanes16(c, first, live, 1, p);
        const Lanes3x16 a2 = CornerLanes16(c, first, live, 2, p);
        __m512 w[3];
        w[0] = TripleLanes16(d, a1, a2);
        w[1] = TripleLanes16(d, a2, a0);
        w[2] = TripleLanes16(d, a0, a1);
        // Dead lanes hold zero corners less p0, not real triangles, so they are masked out before
        // their points count.
        const __mmask16 kept = KeptLanes16(w) & live;
        const __m512 f = _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_add_ps(_mm512_add_ps(w[0], w[1]), w[2]));
        const __m512 f0 = _mm512_mul_ps(w[0], f), f1 = _mm512_mul_ps(w[1], f), f2 = _mm512_mul_ps(w[2], f);
        const __m512 hx = HitAlong16(p.x, f0, a0.x, f1, a1.x, f2, a2.x);
        const __m512 hy = HitAlong16(p.y, f0, a0.y, f1, a1.y, f2, a2.y);
        const __m512 hz = HitAlong16(p.z, f0, a0.z, f1, a1.z, f2, a2.z);
        const __m512 along = _mm512_add_ps(
            _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(end.x, hx), _mm512_sub_ps(p.x, hx)),
                          _mm512_mul_ps(_mm512_sub_ps(end.y, hy), _mm512_sub_ps(p.y, hy))),
            _mm512_mul_ps(_mm512_sub_ps(end.z, hz), _mm512_sub_ps(p.z, hz)));
        const __mmask16 onSegment = _mm512_cmp_ps_mask(along, _mm512_setzero_ps(), _CMP_LE_OQ);
        const __mmask16 crossed = kept & onSegment;
        if (crossed != 0) TakeCrossings16(crossed, first, hx, hy, hz, out);
    }
    return out;
}

}  // namespace
#endif

namespace {

// The SSE2 form for processors where neither wider form is chosen. The stride must fit in
// kMaxCornerTriangles for hits, and the triangles in the mask's 64 bits.
LaneCrossings FirstCrossingsInFours(const TriangleCorners& c, Vec3f p0, Vec3f p1) {
    const Vec3f dd = p1 - p0;
    const Lanes3 d = {_mm_set1_ps(dd.x), _mm_set1_ps(dd.y), _mm_set1_ps(dd.z)};
    const Lanes3 p = {_mm_set1_ps(p0.x), _mm_set1_ps(p0.y), _mm_set1_ps(p0.z)};
    const Lanes3 end = {_mm_set1_ps(p1.x), _mm_set1_ps(p1.y), _mm_set1_ps(p1.z)};
    // Every group is weighed and finished, without a branch on what a
    // group found (which is hard to guess); the crossings are read from
    // the mask afterwards, in order.
    float hits[3][kMaxCornerTriangles];
    uint64_t crossed = 0;
    for (int32_t first = 0; first < c.count; first += kCornerLanes) {
        crossed |= static_cast<uint64_t>(CrossGroupOfFour(c, first, d, p, end, hits)) << first;
    }
    return CrossingsOfMask(crossed, hits);
}

}  // namespace

// Picks the widest form whose check passes at run time. All of them give the first two crossings
// in triangle order, so callers need not know which one ran.
LaneCrossings FirstCrossingsInLanes(const TriangleCorners& c, Vec3f p0, Vec3f p1) {
#ifdef TUMBREL_SIXTEEN_LANES
    if (UseSixteenLanes()) return FirstCrossings16(c, p0, p1);
#endif
#ifdef TUMBREL_WIDE_LANES
    if (UseWideLanes()) return FirstCrossingsAvx(c, p0, p1);
#endif
    return FirstCrossingsInFours(c, p0, p1);
}

// Stores the weights of one group without any rejection, so columns past the count are filled too
// and the caller must leave them out.
void LaneWeights(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, float w[3][4]) {
    __m128 lanes[3];
    VectorWeights(c, first, p0, p1, lanes);
    for (int k = 0; k < 3; ++k) _mm_storeu_ps(w[k], lanes[k]);
}

bool LanesUseSse2() { return true; }

#else

// Without SSE2 the public names hand over to the plain forms, with the same masks, layouts and
// order of crossings.
uint32_t LanesThatMayCross(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1) {
    return LanesThatMayCrossPlain(c, first, p0, p1);
}

uint64_t TrianglesThatMayCross(const TriangleCorners& c, Vec3f p0, Vec3f p1, float* weights) {
    return TrianglesThatMayCrossPlain(c, p0, p1, weights);
}

LaneCrossings FirstCrossingsInLanes(const TriangleCorners& c, Vec3f p0, Vec3f p1) {
    return FirstCrossingsInLanesPlain(c, p0, p1);
}

uint32_t LanesThatMayCrossInBall(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1,
                                 const SegmentBall& ball, float* weights) {
    return LanesThatMayCrossInBallPlain(c, first, p0, p1, ball, weights);
}

void LaneWeights(const TriangleCorners& c, int32_t first, Vec3f p0, Vec3f p1, float w[3][4]) {
    // Here too all four lanes are written, padding included.
    PlainWeights(c, first, p0, p1, w);
}

bool LanesUseSse2() { return false; }

#endif

}  // namespace tb
