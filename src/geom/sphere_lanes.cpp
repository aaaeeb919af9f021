#include "geom/sphere_lanes.h"

#include <cstddef>

#include "geom/geometry.h"
#include "geom/wide_lanes.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TUMBREL_SPHERE_SSE2 1
#include <emmintrin.h>
#endif

namespace tb {

namespace {

#ifdef TUMBREL_SPHERE_SSE2
// Four points in rows x, y, z.
struct Rows {
    __m128 x, y, z;
};

// (x * x + y * y) + z * z, lane by lane: LengthSquared's order.
inline __m128 SquaredLengths(__m128 x, __m128 y, __m128 z) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
}

// FastRootOfSquare lane by lane: the same integer guess (arithmetic shift,
// wrapping subtraction), then y * (1.5 - (h * y) * y) and s * y.
inline __m128 FastRootsOfSquares(__m128 s) {
    const __m128i bits = _mm_castps_si128(s);
    const __m128i guess = _mm_sub_epi32(_mm_set1_epi32(0x5F3759DF), _mm_srai_epi32(bits, 1));
    __m128 y = _mm_castsi128_ps(guess);
    const __m128 h = _mm_mul_ps(_mm_set1_ps(0.5f), s);
    y = _mm_mul_ps(y, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(h, y), y)));
    return _mm_mul_ps(s, y);
}

// What SegmentTouchesSphere computes from the segment alone, for four
// segments: its ends, u = Normalize(p1 - p0), FastDistance(p0, p1) and
// whether the ends coincide.
struct SegmentLanes {
    Rows p0, p1, u;
    __m128 reach;
    __m128 same;
};

inline SegmentLanes ShapeOfSegments(const Rows& p0, const Rows& p1) {
    SegmentLanes s;
    s.p0 = p0;
    s.p1 = p1;
    s.same = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(p0.x, p1.x), _mm_cmpeq_ps(p0.y, p1.y)), _mm_cmpeq_ps(p0.z, p1.z));
    const __m128 vx = _mm_sub_ps(p1.x, p0.x), vy = _mm_sub_ps(p1.y, p0.y), vz = _mm_sub_ps(p1.z, p0.z);
    const __m128 length2 = SquaredLengths(vx, vy, vz);
    const __m128 length = _mm_sqrt_ps(length2);
    s.u = {_mm_div_ps(vx, length), _mm_div_ps(vy, length), _mm_div_ps(vz, length)};
    // FastDistance(p0, p1) reads the squared length of p1 - p0 again.
    s.reach = FastRootsOfSquares(length2);
    return s;
}

// SegmentTouchesSphere for four segments: every step of the scalar test
// in every lane; a lane that the scalar test would have left early keeps
// that answer through the masks (a lane past an early return may compute
// NaN, which only its discarded steps see).
inline int TouchMaskOfShape(const SegmentLanes& s, Vec3f c, float r) {
    const float r2 = r * r;
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
    const __m128 rr = _mm_set1_ps(r), rr2 = _mm_set1_ps(r2);
    const Rows& p0 = s.p0;
    const Rows& p1 = s.p1;
    const Rows& u = s.u;
    const __m128 near0 =
        _mm_cmplt_ps(SquaredLengths(_mm_sub_ps(p0.x, cx), _mm_sub_ps(p0.y, cy), _mm_sub_ps(p0.z, cz)), rr2);
    const __m128 near1 =
        _mm_cmplt_ps(SquaredLengths(_mm_sub_ps(p1.x, cx), _mm_sub_ps(p1.y, cy), _mm_sub_ps(p1.z, cz)), rr2);
    // t = Dot(u, c - p0).
    const __m128 t = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(u.x, _mm_sub_ps(cx, p0.x)), _mm_mul_ps(u.y, _mm_sub_ps(cy, p0.y))),
        _mm_mul_ps(u.z, _mm_sub_ps(cz, p0.z)));
    const __m128 behind = _mm_cmplt_ps(t, _mm_setzero_ps());
    const __m128 beyond = _mm_cmplt_ps(s.reach, t);
    // q = p0 + t * u; FastDistance(c, q) < r.
    const __m128 qx = _mm_add_ps(p0.x, _mm_mul_ps(t, u.x));
    const __m128 qy = _mm_add_ps(p0.y, _mm_mul_ps(t, u.y));
    const __m128 qz = _mm_add_ps(p0.z, _mm_mul_ps(t, u.z));
    const __m128 reached = _mm_cmplt_ps(
        FastRootsOfSquares(SquaredLengths(_mm_sub_ps(qx, cx), _mm_sub_ps(qy, cy), _mm_sub_ps(qz, cz))), rr);
    const __m128 passed = _mm_andnot_ps(_mm_or_ps(_mm_or_ps(s.same, behind), beyond), reached);
    return _mm_movemask_ps(_mm_or_ps(_mm_or_ps(near0, near1), passed));
}

inline int TouchMask(const Rows& p0, const Rows& p1, Vec3f c, float r) {
    return TouchMaskOfShape(ShapeOfSegments(p0, p1), c, r);
}

// Four records' world positions in rows (each load also reads the next
// float of its record, its local x, which the transpose leaves in a row
// that is never used).
inline Rows RowsOfRecords(const VertexRecord& a, const VertexRecord& b, const VertexRecord& c,
                          const VertexRecord& d) {
    __m128 r0 = _mm_loadu_ps(&a.world.x), r1 = _mm_loadu_ps(&b.world.x);
    __m128 r2 = _mm_loadu_ps(&c.world.x), r3 = _mm_loadu_ps(&d.world.x);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}

inline Rows RowsOfPoints(const Vec3f* p, int n) {
    const Vec3f& a = p[0];
    const Vec3f& b = p[n > 1 ? 1 : 0];
    const Vec3f& c = p[n > 2 ? 2 : 0];
    const Vec3f& d = p[n > 3 ? 3 : 0];
    return {_mm_setr_ps(a.x, b.x, c.x, d.x), _mm_setr_ps(a.y, b.y, c.y, d.y), _mm_setr_ps(a.z, b.z, c.z, d.z)};
}
#endif

}  // namespace

uint32_t SegmentsTouchSpherePlain(const Vec3f* p0, const Vec3f* p1, int n, Vec3f c, float r) {
    uint32_t mask = 0;
    for (int k = 0; k < n; ++k) {
        if (SegmentTouchesSphere(p0[k], p1[k], c, r)) mask |= 1u << k;
    }
    return mask;
}

uint32_t SegmentsTouchSphere(const Vec3f* p0, const Vec3f* p1, int n, Vec3f c, float r) {
#ifdef TUMBREL_SPHERE_SSE2
    if (n <= 0) return 0;
    const uint32_t used = (1u << n) - 1;
    return static_cast<uint32_t>(TouchMask(RowsOfPoints(p0, n), RowsOfPoints(p1, n), c, r)) & used;
#else
    return SegmentsTouchSpherePlain(p0, p1, n, c, r);
#endif
}

uint64_t EdgesTouchingSpherePlain(const RigitBody& body, int32_t first, Vec3f c, float r) {
    uint64_t mask = 0;
    for (int32_t j = first; j < body.edgeCount; ++j) {
        const Vec3f e0 = body.vertices[body.edges[j].a].world;
        const Vec3f e1 = body.vertices[body.edges[j].b].world;
        if (SegmentTouchesSphere(e0, e1, c, r)) mask |= uint64_t{1} << j;
    }
    return mask;
}

#ifdef TUMBREL_SPHERE_SSE2
namespace {

// Rows of the kept edges, each `stride` floats: the starts, the ends and
// the unit directions (x, y, z each), FastDistance(p0, p1), and the mask
// of coinciding ends.
constexpr int32_t kEdgeRows = 11;

inline int32_t EdgeStride(int32_t n) { return (n + 3) / 4 * 4; }

void StoreShape(const SegmentLanes& s, float* rows, int32_t stride, int32_t j) {
    const __m128 values[kEdgeRows] = {s.p0.x, s.p0.y, s.p0.z, s.p1.x, s.p1.y, s.p1.z,
                                      s.u.x,  s.u.y,  s.u.z,  s.reach, s.same};
    for (int32_t k = 0; k < kEdgeRows; ++k) _mm_storeu_ps(rows + k * stride + j, values[k]);
}

inline SegmentLanes LoadShape(const float* rows, int32_t stride, int32_t j) {
    auto row = [&](int32_t k) { return _mm_loadu_ps(rows + k * stride + j); };
    return {{row(0), row(1), row(2)}, {row(3), row(4), row(5)}, {row(6), row(7), row(8)}, row(9), row(10)};
}

// The body's edge rows at its records' version, made again when the
// records have been written since.
const float* EdgeRowsOf(RigitBody& body) {
    const int32_t n = body.edgeCount;
    const int32_t stride = EdgeStride(n);
    const std::size_t size = static_cast<std::size_t>(kEdgeRows * stride);
    if (body.edgeRows.size() != size) {
        body.edgeRows.assign(size, 0.0f);
        body.edgeRowsVersion = body.recordsVersion - 1;
    }
    float* rows = body.edgeRows.data();
    if (body.edgeRowsVersion == body.recordsVersion) return rows;
    const VertexRecord* v = body.vertices.data();
    const EdgePair* edges = body.edges.data();
    const int32_t last = n - 1;
    for (int32_t j = 0; j < n; j += 4) {
        // Lanes past the last edge repeat it; their bits are dropped.
        const EdgePair& e0 = edges[j];
        const EdgePair& e1 = edges[j + 1 <= last ? j + 1 : last];
        const EdgePair& e2 = edges[j + 2 <= last ? j + 2 : last];
        const EdgePair& e3 = edges[j + 3 <= last ? j + 3 : last];
        const Rows p0 = RowsOfRecords(v[e0.a], v[e1.a], v[e2.a], v[e3.a]);
        const Rows p1 = RowsOfRecords(v[e0.b], v[e1.b], v[e2.b], v[e3.b]);
        StoreShape(ShapeOfSegments(p0, p1), rows, stride, j);
    }
    body.edgeRowsVersion = body.recordsVersion;
    return rows;
}

}  // namespace
#endif

#ifdef TUMBREL_SIXTEEN_LANES
namespace {

struct Rows16 {
    __m512 x, y, z;
};

TUMBREL_SIXTEEN inline __m512 SquaredLengths16(__m512 x, __m512 y, __m512 z) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(x, x), _mm512_mul_ps(y, y)), _mm512_mul_ps(z, z));
}

TUMBREL_SIXTEEN inline __m512 FastRootsOfSquares16(__m512 s) {
    const __m512i guess = _mm512_sub_epi32(_mm512_set1_epi32(0x5F3759DF), _mm512_maskz_srai_epi32(0xFFFF, _mm512_castps_si512(s), 1));
    __m512 y = _mm512_castsi512_ps(guess);
    const __m512 h = _mm512_mul_ps(_mm512_set1_ps(0.5f), s);
    y = _mm512_mul_ps(y, _mm512_sub_ps(_mm512_set1_ps(1.5f), _mm512_mul_ps(_mm512_mul_ps(h, y), y)));
    return _mm512_mul_ps(s, y);
}

// TouchMaskOfShape for sixteen kept edges from j (lanes outside `live`
// load zeros and are dropped).
TUMBREL_SIXTEEN inline uint32_t TouchMask16(const float* rows, int32_t stride, int32_t j, __mmask16 live, Vec3f c,
                                            float r) {
    auto row = [rows, stride, j, live](int32_t k) TUMBREL_SIXTEEN {
        return _mm512_maskz_loadu_ps(live, rows + k * stride + j);
    };
    const float r2 = r * r;
    const __m512 cx = _mm512_set1_ps(c.x), cy = _mm512_set1_ps(c.y), cz = _mm512_set1_ps(c.z);
    const Rows16 p0 = {row(0), row(1), row(2)};
    const Rows16 p1 = {row(3), row(4), row(5)};
    const Rows16 u = {row(6), row(7), row(8)};
    const __m512 reach = row(9);
    const __m512i same = _mm512_castps_si512(row(10));
    const __mmask16 near0 = _mm512_cmp_ps_mask(
        SquaredLengths16(_mm512_sub_ps(p0.x, cx), _mm512_sub_ps(p0.y, cy), _mm512_sub_ps(p0.z, cz)),
        _mm512_set1_ps(r2), _CMP_LT_OQ);
    const __mmask16 near1 = _mm512_cmp_ps_mask(
        SquaredLengths16(_mm512_sub_ps(p1.x, cx), _mm512_sub_ps(p1.y, cy), _mm512_sub_ps(p1.z, cz)),
        _mm512_set1_ps(r2), _CMP_LT_OQ);
    const __m512 t = _mm512_add_ps(
        _mm512_add_ps(_mm512_mul_ps(u.x, _mm512_sub_ps(cx, p0.x)), _mm512_mul_ps(u.y, _mm512_sub_ps(cy, p0.y))),
        _mm512_mul_ps(u.z, _mm512_sub_ps(cz, p0.z)));
    const __mmask16 behind = _mm512_cmp_ps_mask(t, _mm512_setzero_ps(), _CMP_LT_OQ);
    const __mmask16 beyond = _mm512_cmp_ps_mask(reach, t, _CMP_LT_OQ);
    const __m512 qx = _mm512_add_ps(p0.x, _mm512_mul_ps(t, u.x));
    const __m512 qy = _mm512_add_ps(p0.y, _mm512_mul_ps(t, u.y));
    const __m512 qz = _mm512_add_ps(p0.z, _mm512_mul_ps(t, u.z));
    const __mmask16 reached = _mm512_cmp_ps_mask(
        FastRootsOfSquares16(SquaredLengths16(_mm512_sub_ps(qx, cx), _mm512_sub_ps(qy, cy), _mm512_sub_ps(qz, cz))),
        _mm512_set1_ps(r), _CMP_LT_OQ);
    const __mmask16 coincide = _mm512_test_epi32_mask(same, same);
    const __mmask16 passed = static_cast<__mmask16>(reached & ~(coincide | behind | beyond));
    return static_cast<uint32_t>((near0 | near1 | passed) & live);
}

}  // namespace
#endif

uint64_t EdgesTouchingSphere(RigitBody& body, int32_t first, Vec3f c, float r) {
#ifdef TUMBREL_SPHERE_SSE2
    const int32_t n = body.edgeCount;
    if (first >= n) return 0;
    const float* rows = EdgeRowsOf(body);
    const int32_t stride = EdgeStride(n);
    uint64_t mask = 0;
#ifdef TUMBREL_SIXTEEN_LANES
    if (UseSixteenLanes()) {
        for (int32_t j = first / 16 * 16; j < n; j += 16) {
            mask |= static_cast<uint64_t>(TouchMask16(rows, stride, j, LiveLanes16(n - j), c, r)) << j;
        }
        return mask & (~uint64_t{0} << first);
    }
#endif
    for (int32_t j = first / 4 * 4; j < n; j += 4) {
        mask |= static_cast<uint64_t>(TouchMaskOfShape(LoadShape(rows, stride, j), c, r)) << j;
    }
    // Only edges first to n - 1.
    const uint64_t live = n - first >= 64 ? ~uint64_t{0} : ((uint64_t{1} << (n - first)) - 1);
    return mask & (live << first);
#else
    return EdgesTouchingSpherePlain(body, first, c, r);
#endif
}

uint64_t VerticesNearPointPlain(const RigitBody& body, int32_t first, Vec3f c, float limit2) {
    uint64_t mask = 0;
    for (int32_t i = first; i < body.vertexCount; ++i) {
        if (LengthSquared(body.vertices[i].world - c) < limit2) mask |= uint64_t{1} << i;
    }
    return mask;
}

uint64_t VerticesNearPoint(const RigitBody& body, int32_t first, Vec3f c, float limit2) {
#ifdef TUMBREL_SPHERE_SSE2
    const VertexRecord* v = body.vertices.data();
    const int32_t n = body.vertexCount;
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
    const __m128 limit = _mm_set1_ps(limit2);
    auto group = [&](const VertexRecord& a, const VertexRecord& b, const VertexRecord& c, const VertexRecord& d) {
        const Rows p = RowsOfRecords(a, b, c, d);
        const __m128 d2 = SquaredLengths(_mm_sub_ps(p.x, cx), _mm_sub_ps(p.y, cy), _mm_sub_ps(p.z, cz));
        return static_cast<uint64_t>(_mm_movemask_ps(_mm_cmplt_ps(d2, limit)));
    };
    uint64_t mask = 0;
    int32_t i = first;
    for (; i + 4 <= n; i += 4) mask |= group(v[i], v[i + 1], v[i + 2], v[i + 3]) << i;
    if (i < n) {
        // Lanes past the last vertex repeat it; their bits are dropped.
        const int32_t last = n - 1;
        const uint64_t nearMask = group(v[i], v[i + 1 <= last ? i + 1 : last], v[i + 2 <= last ? i + 2 : last], v[last]);
        mask |= (nearMask & ((uint64_t{1} << (n - i)) - 1)) << i;
    }
    return mask;
#else
    return VerticesNearPointPlain(body, first, c, limit2);
#endif
}

bool SphereLanesUseSse2() {
#ifdef TUMBREL_SPHERE_SSE2
    return true;
#else
    return false;
#endif
}

}  // namespace tb
