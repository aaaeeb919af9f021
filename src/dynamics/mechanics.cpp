#include "dynamics/mechanics.h"

#include <cmath>

#include "geom/geometry.h"
#include "math/kept_branch.h"
#include "math/reference_loops.h"
#include "math/trig.h"
#include "math/vec3_lanes.h"

namespace tb {

namespace {

// The unit vector of e, or the previous axis when e has no length (or is
// not finite): a tetrahedron whose particles coincide has lost its frame,
// and keeping the last one is the only choice that neither invents a
// direction nor lets a division by zero into the body.
Vec3f AxisOrPrevious(Vec3f e, Vec3f previous) {
    float length = std::sqrt(LengthSquared(e));
    if (!(length > 0) || !std::isfinite(length)) return previous;
    return {e.x / length, e.y / length, e.z / length};
}

}  // namespace

void RestoreShapePlain(RigitBody& body) {
    Vec3f* p = body.particles;
    const float rest = body.edgeLength;
    SolveEdge(p[1], p[0], rest, 1.0f);
    SolveEdge(p[2], p[0], rest, 1.0f);
    SolveEdge(p[3], p[0], rest, 1.0f);
    SolveEdge(p[2], p[1], rest, 1.0f);
    SolveEdge(p[3], p[1], rest, 1.0f);
    SolveEdge(p[3], p[2], rest, 1.0f);

    body.axisZ = AxisOrPrevious(p[1] - p[2], body.axisZ);
    body.axisX = AxisOrPrevious(p[3] - p[0], body.axisX);
    // Parallel axes leave no up direction either; keep the last one too
    // rather than a zero axis that would collapse the mesh.
    Vec3f up = NormalizedCross(body.axisZ, body.axisX);
    if (up != Vec3f{0, 0, 0}) body.axisY = up;

    body.position = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
}

TetraWeights WeightsOfPointPlain(const RigitBody& body, Vec3f point) {
    const Vec3f* p = body.particles;
    float height = body.edgeLength * 0.816496f;
    Vec3f n1 = NormalizedCross(p[2] - p[0], p[3] - p[0]);
    Vec3f n2 = NormalizedCross(p[3] - p[0], p[1] - p[0]);
    Vec3f n3 = NormalizedCross(p[0] - p[2], p[1] - p[0]);
    Vec3f d = p[0] - point;
    TetraWeights w;
    w.w[1] = Dot(n1, d) / height;
    w.w[2] = Dot(n2, d) / height;
    w.w[3] = Dot(n3, d) / height;
    w.w[0] = 1.0f - (w.w[1] + w.w[2] + w.w[3]);
    return w;
}

#ifdef TUMBREL_VEC3_LANES

namespace {

// SolveEdge with stiffness 1 on particles held in lanes: d, its squares
// and the moves of both ends lane by lane; the sum, FastRootOfSquare and
// the factor in lane 0 (the root's bit-pattern guess by integer lane
// operations, without a trip through the integer registers). The sum is
// left in lane 0 of the squares' register, as DotOfLanes adds them; the
// other lanes go through the root's steps unread.
inline void SolveEdgeLanes(__m128& a, __m128& b, float restLength) {
    const __m128 d = _mm_sub_ps(a, b);
    const __m128 squares = _mm_mul_ps(d, d);
    const __m128 g = _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1))),
                                _mm_movehl_ps(squares, squares));
    const __m128i guess =
        _mm_sub_epi32(_mm_set1_epi32(0x5F3759DF), _mm_srai_epi32(_mm_castps_si128(g), 1));
    __m128 y = _mm_castsi128_ps(guess);
    const __m128 h = _mm_mul_ss(_mm_set_ss(0.5f), g);
    y = _mm_mul_ss(y, _mm_sub_ss(_mm_set_ss(1.5f), _mm_mul_ss(_mm_mul_ss(h, y), y)));
    float length = _mm_cvtss_f32(_mm_mul_ss(g, y));
    if (length == 0) {
        TUMBREL_KEEP_BRANCH();
        length = 1.0f;
    }
    const float t = (length - restLength) * 1.0f;
    const float m = 0.5f * t / length;
    const __m128 c = _mm_mul_ps(d, _mm_set1_ps(m));
    b = _mm_add_ps(b, c);
    a = _mm_sub_ps(a, c);
}

// AxisOrPrevious in lanes.
inline __m128 AxisOrPreviousLanes(__m128 e, Vec3f previous) {
    const float length = std::sqrt(DotOfLanes(e, e));
    if (!(length > 0) || !std::isfinite(length)) return LoadLanes(previous);
    return _mm_div_ps(e, _mm_set1_ps(length));
}

// A tetrahedron's particles held in lanes.
struct ParticleLanes {
    __m128 p[4];
};

inline ParticleLanes LoadParticles(const RigitBody& body) {
    return {{LoadLanes(body.particles[0]), LoadLanes(body.particles[1]), LoadLanes(body.particles[2]),
             LoadLanes(body.particles[3])}};
}

// The frame of RestoreShape from the solved particles, stored with them.
inline void StoreShape(RigitBody& body, const ParticleLanes& q) {
    const __m128 p0 = q.p[0], p1 = q.p[1], p2 = q.p[2], p3 = q.p[3];
    Vec3f* p = body.particles;
    p[0] = StoreLanes(p0);
    p[1] = StoreLanes(p1);
    p[2] = StoreLanes(p2);
    p[3] = StoreLanes(p3);

    const __m128 z = AxisOrPreviousLanes(_mm_sub_ps(p1, p2), body.axisZ);
    const __m128 x = AxisOrPreviousLanes(_mm_sub_ps(p3, p0), body.axisX);
    body.axisZ = StoreLanes(z);
    body.axisX = StoreLanes(x);
    // NormalizedCross(axisZ, axisX).
    const __m128 c = CrossOfLanes(z, x);
    const float length = std::sqrt(DotOfLanes(c, c));
    const float factor = length > 0 ? 1.0f / length : length;
    const Vec3f up = StoreLanes(_mm_mul_ps(c, _mm_set1_ps(factor)));
    if (up != Vec3f{0, 0, 0}) body.axisY = up;

    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), p3);
    body.position = StoreLanes(_mm_mul_ps(sum, _mm_set1_ps(0.25f)));
}

void RestoreShapeLanes(RigitBody& body) {
    const float rest = body.edgeLength;
    ParticleLanes q = LoadParticles(body);
    __m128* p = q.p;
    SolveEdgeLanes(p[1], p[0], rest);
    SolveEdgeLanes(p[2], p[0], rest);
    SolveEdgeLanes(p[3], p[0], rest);
    SolveEdgeLanes(p[2], p[1], rest);
    SolveEdgeLanes(p[3], p[1], rest);
    SolveEdgeLanes(p[3], p[2], rest);
    StoreShape(body, q);
}

// Two bodies' edge solves taken in turns: two chains of dependent
// operations that the processor runs side by side.
void RestoreShapesLanes(RigitBody& a, RigitBody& b) {
    const float restA = a.edgeLength;
    const float restB = b.edgeLength;
    ParticleLanes qa = LoadParticles(a);
    ParticleLanes qb = LoadParticles(b);
    __m128* pa = qa.p;
    __m128* pb = qb.p;
    SolveEdgeLanes(pa[1], pa[0], restA);
    SolveEdgeLanes(pb[1], pb[0], restB);
    SolveEdgeLanes(pa[2], pa[0], restA);
    SolveEdgeLanes(pb[2], pb[0], restB);
    SolveEdgeLanes(pa[3], pa[0], restA);
    SolveEdgeLanes(pb[3], pb[0], restB);
    SolveEdgeLanes(pa[2], pa[1], restA);
    SolveEdgeLanes(pb[2], pb[1], restB);
    SolveEdgeLanes(pa[3], pa[1], restA);
    SolveEdgeLanes(pb[3], pb[1], restB);
    SolveEdgeLanes(pa[3], pa[2], restA);
    SolveEdgeLanes(pb[3], pb[2], restB);
    StoreShape(a, qa);
    StoreShape(b, qb);
}

// Four tetrahedra held coordinate by coordinate: lane j of x[k], y[k]
// and z[k] is particle k of body j.
struct FourTetrahedra {
    __m128 x[4], y[4], z[4];
};

// Lane j: v of body j, or of body 0 for the lanes past count (computed
// like the others and never stored).
inline __m128 LanesOf(RigitBody* const* bodies, int32_t count, int k, int axis) {
    float v[4];
    for (int32_t j = 0; j < 4; ++j) v[j] = (&bodies[j < count ? j : 0]->particles[k].x)[axis];
    return _mm_loadu_ps(v);
}

// Blend: lane by lane, a where the mask is set, else b.
inline __m128 Choose(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// SolveEdge with stiffness 1 on four bodies at once, each lane the plain
// sequence: d, the squares summed left to right, FastRootOfSquare (its
// guess by integer lane operations), the zero length read as 1, the
// factor and the moves of both ends.
inline void SolveEdgeOfFour(FourTetrahedra& q, int ia, int ib, __m128 rest) {
    const __m128 dx = _mm_sub_ps(q.x[ia], q.x[ib]);
    const __m128 dy = _mm_sub_ps(q.y[ia], q.y[ib]);
    const __m128 dz = _mm_sub_ps(q.z[ia], q.z[ib]);
    const __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128i guess = _mm_sub_epi32(_mm_set1_epi32(0x5F3759DF), _mm_srai_epi32(_mm_castps_si128(g), 1));
    __m128 y = _mm_castsi128_ps(guess);
    const __m128 h = _mm_mul_ps(_mm_set1_ps(0.5f), g);
    y = _mm_mul_ps(y, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(h, y), y)));
    __m128 length = _mm_mul_ps(g, y);
    length = Choose(_mm_cmpeq_ps(length, _mm_setzero_ps()), _mm_set1_ps(1.0f), length);
    const __m128 t = _mm_sub_ps(length, rest);
    const __m128 m = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t), length);
    const __m128 cx = _mm_mul_ps(dx, m);
    const __m128 cy = _mm_mul_ps(dy, m);
    const __m128 cz = _mm_mul_ps(dz, m);
    q.x[ib] = _mm_add_ps(q.x[ib], cx);
    q.y[ib] = _mm_add_ps(q.y[ib], cy);
    q.z[ib] = _mm_add_ps(q.z[ib], cz);
    q.x[ia] = _mm_sub_ps(q.x[ia], cx);
    q.y[ia] = _mm_sub_ps(q.y[ia], cy);
    q.z[ia] = _mm_sub_ps(q.z[ia], cz);
}

// AxisOrPrevious of four edges e held coordinate by coordinate, the
// previous axes in prev; the result is written back into e.
inline void AxesOrPrevious(__m128& ex, __m128& ey, __m128& ez, const __m128* prev) {
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez)));
    const __m128 keep = _mm_and_ps(_mm_cmpgt_ps(length, _mm_setzero_ps()),
                                   _mm_cmplt_ps(length, _mm_set1_ps(INFINITY)));
    ex = Choose(keep, _mm_div_ps(ex, length), prev[0]);
    ey = Choose(keep, _mm_div_ps(ey, length), prev[1]);
    ez = Choose(keep, _mm_div_ps(ez, length), prev[2]);
}

// Lane j: axis or position a of body j (as LanesOf).
inline void FrameLanes(RigitBody* const* bodies, int32_t count, Vec3f RigitBody::*field, __m128* out) {
    float v[3][4];
    for (int32_t j = 0; j < 4; ++j) {
        const Vec3f f = bodies[j < count ? j : 0]->*field;
        v[0][j] = f.x;
        v[1][j] = f.y;
        v[2][j] = f.z;
    }
    for (int c = 0; c < 3; ++c) out[c] = _mm_loadu_ps(v[c]);
}

// Writes lane j of x, y and z into body j's field, for the first count.
inline void StoreFrameLanes(RigitBody* const* bodies, int32_t count, Vec3f RigitBody::*field, __m128 x,
                            __m128 y, __m128 z) {
    float v[3][4];
    _mm_storeu_ps(v[0], x);
    _mm_storeu_ps(v[1], y);
    _mm_storeu_ps(v[2], z);
    for (int32_t j = 0; j < count; ++j) bodies[j]->*field = {v[0][j], v[1][j], v[2][j]};
}

// Four tetrahedra and their rest lengths, lane j from body j (body 0 in the
// lanes past count).
struct FourRestores {
    FourTetrahedra q;
    __m128 rest;
};

inline FourRestores LoadFour(RigitBody* const* bodies, int32_t count) {
    FourRestores r;
    for (int k = 0; k < 4; ++k) {
        r.q.x[k] = LanesOf(bodies, count, k, 0);
        r.q.y[k] = LanesOf(bodies, count, k, 1);
        r.q.z[k] = LanesOf(bodies, count, k, 2);
    }
    float restLengths[4];
    for (int32_t j = 0; j < 4; ++j) restLengths[j] = bodies[j < count ? j : 0]->edgeLength;
    r.rest = _mm_loadu_ps(restLengths);
    return r;
}

// Edge (I, K) of every tetrahedron of each group, the groups in turns.
template <int I, int K, int32_t Groups>
inline void SolveEdgeOfGroups(FourRestores* groups) {
#pragma GCC unroll 2
    for (int32_t g = 0; g < Groups; ++g) SolveEdgeOfFour(groups[g].q, I, K, groups[g].rest);
}

template <int32_t Groups>
inline void SolveEdgesOfGroups(FourRestores* groups) {
    SolveEdgeOfGroups<1, 0, Groups>(groups);
    SolveEdgeOfGroups<2, 0, Groups>(groups);
    SolveEdgeOfGroups<3, 0, Groups>(groups);
    SolveEdgeOfGroups<2, 1, Groups>(groups);
    SolveEdgeOfGroups<3, 1, Groups>(groups);
    SolveEdgeOfGroups<3, 2, Groups>(groups);
}

// The solved particles and the frame of RestoreShapePlain, into the first
// count bodies.
inline void StoreFour(RigitBody* const* bodies, int32_t count, const FourTetrahedra& q) {
    float out[4][3][4];
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_ps(out[k][0], q.x[k]);
        _mm_storeu_ps(out[k][1], q.y[k]);
        _mm_storeu_ps(out[k][2], q.z[k]);
    }
    for (int32_t j = 0; j < count; ++j) {
        for (int k = 0; k < 4; ++k) bodies[j]->particles[k] = {out[k][0][j], out[k][1][j], out[k][2][j]};
    }

    __m128 previous[3];
    __m128 zx = _mm_sub_ps(q.x[1], q.x[2]), zy = _mm_sub_ps(q.y[1], q.y[2]), zz = _mm_sub_ps(q.z[1], q.z[2]);
    FrameLanes(bodies, count, &RigitBody::axisZ, previous);
    AxesOrPrevious(zx, zy, zz, previous);
    __m128 xx = _mm_sub_ps(q.x[3], q.x[0]), xy = _mm_sub_ps(q.y[3], q.y[0]), xz = _mm_sub_ps(q.z[3], q.z[0]);
    FrameLanes(bodies, count, &RigitBody::axisX, previous);
    AxesOrPrevious(xx, xy, xz, previous);
    StoreFrameLanes(bodies, count, &RigitBody::axisZ, zx, zy, zz);
    StoreFrameLanes(bodies, count, &RigitBody::axisX, xx, xy, xz);

    // NormalizedCross(axisZ, axisX), kept only where it is not zero.
    const FourVectors up = NormalizedCrossOfFour({zx, zy, zz}, {xx, xy, xz});
    const __m128 zero = _mm_setzero_ps();
    const __m128 allZero =
        _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(up.x, zero), _mm_cmpeq_ps(up.y, zero)), _mm_cmpeq_ps(up.z, zero));
    FrameLanes(bodies, count, &RigitBody::axisY, previous);
    StoreFrameLanes(bodies, count, &RigitBody::axisY, Choose(allZero, previous[0], up.x),
                    Choose(allZero, previous[1], up.y), Choose(allZero, previous[2], up.z));

    const __m128 quarter = _mm_set1_ps(0.25f);
    StoreFrameLanes(bodies, count, &RigitBody::position,
                    _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(q.x[0], q.x[1]), q.x[2]), q.x[3]), quarter),
                    _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(q.y[0], q.y[1]), q.y[2]), q.y[3]), quarter),
                    _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(q.z[0], q.z[1]), q.z[2]), q.z[3]), quarter));
}

// RestoreShapePlain of Count distinct bodies (three to eight), one body to
// a lane, in groups of four whose edge solves are taken in turns.
template <int32_t Count>
void RestoreShapesInLanes(RigitBody* const* bodies) {
    constexpr int32_t kGroups = (Count + 3) / 4;
    FourRestores groups[kGroups];
#pragma GCC unroll 2
    for (int32_t g = 0; g < kGroups; ++g) {
        groups[g] = LoadFour(bodies + 4 * g, Count - 4 * g < 4 ? Count - 4 * g : 4);
    }
    SolveEdgesOfGroups<kGroups>(groups);
#pragma GCC unroll 2
    for (int32_t g = 0; g < kGroups; ++g) StoreFour(bodies + 4 * g, Count - 4 * g < 4 ? Count - 4 * g : 4, groups[g].q);
}

// Lane k of a - b for the k-th coordinates given.
inline __m128 Differences(float a0, float a1, float a2, float b0, float b1, float b2) {
    return _mm_sub_ps(_mm_setr_ps(a0, a1, a2, 0.0f), _mm_setr_ps(b0, b1, b2, 0.0f));
}

// The three face normals of WeightsOfPoint side by side, lane k holding
// normal k + 1 component by component: the cross product, the squares
// summed left to right, the root, its reciprocal (or the zero length
// itself) and the products, each as NormalizedCross does them.
TetraWeights WeightsOfPointLanes(const RigitBody& body, Vec3f point) {
    const Vec3f* p = body.particles;
    const float height = body.edgeLength * 0.816496f;
    // Left factors p2 - p0, p3 - p0, p0 - p2; right factors p3 - p0,
    // p1 - p0, p1 - p0.
    const FourVectors a = {Differences(p[2].x, p[3].x, p[0].x, p[0].x, p[0].x, p[2].x),
                           Differences(p[2].y, p[3].y, p[0].y, p[0].y, p[0].y, p[2].y),
                           Differences(p[2].z, p[3].z, p[0].z, p[0].z, p[0].z, p[2].z)};
    const FourVectors b = {Differences(p[3].x, p[1].x, p[1].x, p[0].x, p[0].x, p[0].x),
                           Differences(p[3].y, p[1].y, p[1].y, p[0].y, p[0].y, p[0].y),
                           Differences(p[3].z, p[1].z, p[1].z, p[0].z, p[0].z, p[0].z)};
    const FourVectors n = NormalizedCrossOfFour(a, b);
    const __m128 nx = n.x, ny = n.y, nz = n.z;
    const Vec3f d = p[0] - point;
    const __m128 dots = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(d.x)), _mm_mul_ps(ny, _mm_set1_ps(d.y))),
        _mm_mul_ps(nz, _mm_set1_ps(d.z)));
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_div_ps(dots, _mm_set1_ps(height)));
    TetraWeights w;
    w.w[1] = lanes[0];
    w.w[2] = lanes[1];
    w.w[3] = lanes[2];
    w.w[0] = 1.0f - (w.w[1] + w.w[2] + w.w[3]);
    return w;
}

}  // namespace

#endif

void RestoreShape(RigitBody& body) {
#ifdef TUMBREL_VEC3_LANES
    if (ReferenceLoops()) return RestoreShapePlain(body);
    RestoreShapeLanes(body);
#else
    RestoreShapePlain(body);
#endif
}

void RestoreShapes(RigitBody& a, RigitBody& b) {
#ifdef TUMBREL_VEC3_LANES
    if (&a != &b && !ReferenceLoops()) return RestoreShapesLanes(a, b);
#endif
    RestoreShape(a);
    RestoreShape(b);
}

void RestoreShapesOf(RigitBody* const* bodies, int32_t count) {
#ifdef TUMBREL_VEC3_LANES
    bool distinct = !ReferenceLoops();
    for (int32_t j = 0; j < count; ++j) {
        for (int32_t k = 0; k < j; ++k) distinct = distinct && bodies[j] != bodies[k];
    }
    if (distinct && count == 2) return RestoreShapesLanes(*bodies[0], *bodies[1]);
    if (distinct && count == 3) return RestoreShapesInLanes<3>(bodies);
    if (distinct && count == 4) return RestoreShapesInLanes<4>(bodies);
    if (distinct && count == 5) return RestoreShapesInLanes<5>(bodies);
    if (distinct && count == 6) return RestoreShapesInLanes<6>(bodies);
    if (distinct && count == 7) return RestoreShapesInLanes<7>(bodies);
    if (distinct && count == 8) return RestoreShapesInLanes<8>(bodies);
#endif
    for (int32_t j = 0; j < count; ++j) RestoreShape(*bodies[j]);
}

TetraWeights WeightsOfPoint(const RigitBody& body, Vec3f point) {
#ifdef TUMBREL_VEC3_LANES
    if (ReferenceLoops()) return WeightsOfPointPlain(body, point);
    return WeightsOfPointLanes(body, point);
#else
    return WeightsOfPointPlain(body, point);
#endif
}

bool MechanicsUseLanes() {
#ifdef TUMBREL_VEC3_LANES
    return true;
#else
    return false;
#endif
}

void ShiftPoint(RigitBody& body, const TetraWeights& weights, Vec3f displacement) {
    const float* w = weights.w;
    float squares = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3];
    // Weights whose squares sum to zero or overflow (a bad joint file, for
    // instance) name no point of the body: moving nothing beats spreading
    // inf/NaN into the particles.
    if (!(squares > 0) || !std::isfinite(squares)) return;
    float s = 1.0f / squares;
    Vec3f d = displacement * s;
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return;
    for (int i = 0; i < 4; ++i) body.particles[i] = body.particles[i] + w[i] * d;
}

namespace {

// A turn about an axis that has no direction (a body without a frame yet)
// is left out instead of normalising a zero vector.
Mat4 TurnAbout(Vec3f axis, float angle) {
    if (LengthSquared(axis) == 0) return IdentityMatrix();
    return RotationAxis(axis, angle);
}

}  // namespace

void TurnBodyAboutPoint(RigitBody& body, Vec3f pivot, Vec3f anglesDegrees) {
    float ax = anglesDegrees.x * kDegreesToRadians;
    float ay = anglesDegrees.y * kDegreesToRadians;
    float az = anglesDegrees.z * kDegreesToRadians;
    Mat4 m = TranslationMatrix(-pivot);
    m = MatrixMultiply(m, TurnAbout(body.axisX, ax));
    m = MatrixMultiply(m, TurnAbout(body.axisY, ay));
    m = MatrixMultiply(m, TurnAbout(body.axisZ, az));
    m = MatrixMultiply(m, TranslationMatrix(pivot));
    for (Vec3f& p : body.particles) p = TransformPoint(p, m);
}

void AddVelocity(RigitBody& body, Vec3f delta) {
    ShiftPoint(body, TetraWeights{{0.25f, 0.25f, 0.25f, 0.25f}}, delta);
}

}  // namespace tb
