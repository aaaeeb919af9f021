// Contact between two bodies. One call finds the places where A's mesh has
// entered B's (A's vertices inside B, A's edges through B near B's edges)
// and resolves each at once by a positional correction shared by mass.
#include "collision/collide_pair.h"

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "math/reference_loops.h"
#include "geom/geometry.h"
#include "geom/segment_bounds.h"
#include "geom/sphere_lanes.h"
#include "math/lowest_set_bit.h"
#include "math/vec3_lanes.h"

namespace tb {

namespace {

constexpr float kWakeMotion = 0.3f;
constexpr float kVertexMargin = 0.1f;
constexpr float kSeparation = 0.05f;
constexpr float kCorrectionLimit = 1.0f;
constexpr float kShareThreshold = 0.1f;
constexpr float kShareFallback = 0.5f;
constexpr int kContactsPerPhase = 4;

float SquaredDistance(Vec3f a, Vec3f b) { return LengthSquared(a - b); }

// Part of a correction that B takes; A takes the rest. Two nearly massless
// bodies share equally instead of dividing by a near-zero sum.
float ContactShare(const RigitBody& a, const RigitBody& b) {
    const float sum = a.mass + b.mass;
    if (sum >= kShareThreshold) return a.mass / sum;
    return kShareFallback;
}

// A body of mass exactly 99 is neither immovable nor moved by contacts.
bool MovedByContacts(const RigitBody& body) { return body.mass < kImmovableMass; }

// The point deep inside A from which surface vertex i is tested.
Vec3f CorePoint(const RigitBody& a, int32_t i) {
    if (!HasInnerVertices(a)) return a.position;
    return a.vertices[a.vertexInner[i]].world;
}

// Third corner of the fin of B's edge j.
Vec3f FinApex(const RigitBody& b, int32_t j) {
    if (!HasInnerVertices(b)) return b.position;
    return b.vertices[b.edgeInner[j]].world;
}

// The point q projected onto the line through the ends of B's edge j.
Vec3f ProjectOntoEdgeLine(const RigitBody& b, int32_t j, Vec3f q) {
    const Vec3f r = b.vertices[b.edges[j].a].world;
    const Vec3f s = b.vertices[b.edges[j].b].world;
    // An edge whose ends coincide (a degenerate face of the model) gives a
    // fin without area, which the crossing test can still report through
    // rounding; its line is then the one point, never a division by zero.
    if (s == r) return r;
    const Vec3f u = Normalize(s - r);
    return r + Dot(q - r, u) * u;
}

// B's edge fins (R, S, T) in lanes, gathered from B's records on first
// use.
struct FinLanes {
    bool ready = false;
    TriangleCorners corners;
    float rows[9 * kMaxCornerTriangles];
};

// B as the contact phases query it: its mesh and its fins, both taken
// again whenever B's records change.
struct PartnerQuery {
    MeshQuery mesh;
    FinLanes fins;
};

void PreparePartner(RigitBody& b, PartnerQuery& query) {
    PrepareMeshQuery(b, query.mesh);
    query.fins.ready = false;
}

// Fins go in lanes on the fast loops when they fit.
bool FinsInLanes(const RigitBody& b) { return b.edgeCount <= kMaxCornerTriangles && !ReferenceLoops(); }

#ifdef TUMBREL_VEC3_LANES
// The first three floats at p in lanes 0 to 2 (lane 3 reads the float after
// them, which the rows never receive).
inline __m128 ThreeAndNext(const Vec3f& p) { return _mm_loadu_ps(&p.x); }

// The fins' corners moved four columns at a time: the corners of four fins
// loaded whole and turned into x, y and z rows (FinApex's choice of apex).
// Only copies; no arithmetic. A record's world position is loaded with
// the float after it, the first of its local position.
void GatherFinRows(const RigitBody& b, float* rows, int32_t stride) {
    const int32_t n = b.edgeCount;
    const VertexRecord* v = b.vertices.data();
    const EdgePair* edges = b.edges.data();
    const __m128 zero = _mm_setzero_ps();
    const bool inner = HasInnerVertices(b);
    const __m128 centre = LoadLanes(b.position);
    for (int32_t j = 0; j < stride; j += 4) {
        __m128 c[3][4];
        for (int i = 0; i < 4; ++i) {
            const int32_t e = j + i;
            if (e < n) {
                c[0][i] = ThreeAndNext(v[edges[e].a].world);
                c[1][i] = ThreeAndNext(v[edges[e].b].world);
                c[2][i] = inner ? ThreeAndNext(v[b.edgeInner[e]].world) : centre;
            } else {
                c[0][i] = c[1][i] = c[2][i] = zero;
            }
        }
        for (int k = 0; k < 3; ++k) {
            _MM_TRANSPOSE4_PS(c[k][0], c[k][1], c[k][2], c[k][3]);
            float* row = rows + (3 * k) * stride + j;
            _mm_storeu_ps(row, c[k][0]);
            _mm_storeu_ps(row + stride, c[k][1]);
            _mm_storeu_ps(row + 2 * stride, c[k][2]);
        }
    }
}
#endif

const TriangleCorners& FinCornersOf(const RigitBody& b, FinLanes& fins) {
    if (fins.ready) return fins.corners;
    const int32_t n = b.edgeCount;
    const int32_t stride = (n + kCornerLanes - 1) / kCornerLanes * kCornerLanes;
    float* rows = fins.rows;
#ifdef TUMBREL_VEC3_LANES
    GatherFinRows(b, rows, stride);
#else
    for (int32_t j = 0; j < stride; ++j) {
        Vec3f corner[3] = {};
        if (j < n) {
            corner[0] = b.vertices[b.edges[j].a].world;
            corner[1] = b.vertices[b.edges[j].b].world;
            corner[2] = FinApex(b, j);
        }
        for (int k = 0; k < 3; ++k) {
            rows[(3 * k) * stride + j] = corner[k].x;
            rows[(3 * k + 1) * stride + j] = corner[k].y;
            rows[(3 * k + 2) * stride + j] = corner[k].z;
        }
    }
#endif
    fins.corners = {rows, stride, n};
    fins.ready = true;
    return fins.corners;
}

// The fin count and H1, H2 projected onto the lines of the fins' edges.
FinCrossings PairedWithEdges(const RigitBody& b, int count, int32_t first, int32_t second, Vec3f h1,
                             const Vec3f* h2) {
    FinCrossings result = {count, h1, h2 ? *h2 : h1};
    if (count == 0) return result;
    if (count == 1) second = first;
    result.q1 = ProjectOntoEdgeLine(b, first, h1);
    if (h2) result.q2 = ProjectOntoEdgeLine(b, second, *h2);
    return result;
}

// EdgeFinCrossings with the fins tested four at a time: the same first
// two crossed fins in their order, the same points.
FinCrossings FinCrossingsInLanes(const RigitBody& b, const TriangleCorners& fins, Vec3f e0, Vec3f e1,
                                 Vec3f h1, const Vec3f* h2) {
    const LaneCrossings found = FirstCrossingsInLanes(fins, e0, e1);
    int32_t first = found.index[0];
    int32_t second = -1;
    if (found.count == 2) {
        if (FastDistance(found.point[1], e0) <= FastDistance(found.point[0], e0)) {
            second = first;
            first = found.index[1];
        } else {
            second = found.index[1];
        }
    }
    return PairedWithEdges(b, found.count, first, second, h1, h2);
}

// Moves the point with A's current weights of `at` by (1 - s)p and the
// point with B's current weights of `at` by -sp, each body restored and
// refreshed right after its move; the query follows B's refreshed records.
// A's move, restore and refresh read and write only A, and B's only B, so
// for two bodies that both move the two are taken side by side (the
// shape restores in turns) with the same results.
void ShareCorrection(RigitBody& a, RigitBody& b, Vec3f at, Vec3f p, float s, PartnerQuery& queryB) {
    const bool moveA = MovedByContacts(a);
    const bool moveB = MovedByContacts(b);
    if (moveA && moveB && &a != &b && !ReferenceLoops()) {
        const TetraWeights wa = WeightsOfPoint(a, at);
        const TetraWeights wb = WeightsOfPoint(b, at);
        ShiftPoint(a, wa, (1.0f - s) * p);
        ShiftPoint(b, wb, -s * p);
        RestoreShapes(a, b);
        RefreshVertices(a);
        RefreshVertices(b);
        PreparePartner(b, queryB);
        return;
    }
    if (moveA) {
        const TetraWeights w = WeightsOfPoint(a, at);
        ShiftPoint(a, w, (1.0f - s) * p);
        RestoreShape(a);
        RefreshVertices(a);
    }
    if (moveB) {
        const TetraWeights w = WeightsOfPoint(b, at);
        ShiftPoint(b, w, -s * p);
        RestoreShape(b);
        RefreshVertices(b);
        PreparePartner(b, queryB);
    }
}

// One edge correction: from H to Q and the separation margin beyond.
void ResolveEdgeCorrection(RigitBody& a, RigitBody& b, Vec3f h, Vec3f q, PartnerQuery& queryB) {
    Vec3f p = q - h;
    p = p + kSeparation * NormalizeOrZero(p);
    if (Length(p) > kCorrectionLimit) p = NormalizeOrZero(p);
    ShareCorrection(a, b, h, p, ContactShare(a, b), queryB);
}

// Vertex contacts. Returns true when the phase limit ended the call.
bool VertexPhase(RigitBody& a, RigitBody& b, int32_t& total) {
    PartnerQuery queryB;
    PreparePartner(b, queryB);
    const float reach = b.radius + kVertexMargin;
    const float reachSquared = reach * reach;
    // On the fast loops the vertices near B are found four at a time,
    // again for the vertices left after every correction (both bodies
    // may have moved).
    const bool vertexLanes = a.vertexCount <= kMaxMaskedRecords && !ReferenceLoops();
    uint64_t nearMask = vertexLanes ? VerticesNearPoint(a, 0, b.position, reachSquared) : 0;
    int phaseCount = 0;
    for (int32_t i = 0; i < a.vertexCount; ++i) {
        if (vertexLanes) {
            // On to the next vertex near B (i < 64).
            const uint64_t ahead = nearMask >> i;
            if (ahead == 0) break;
            i += LowestSetBit(ahead);
        } else if (!(SquaredDistance(a.vertices[i].world, b.position) < reachSquared)) {
            continue;
        }
        const Vec3f v = a.vertices[i].world;
        const Vec3f core = CorePoint(a, i);
        const MeshCrossing crossing = SegmentCrossesMesh(core, v, queryB.mesh);
        if (crossing.count == 0) continue;
        const Vec3f n = crossing.normal;
        // Brings V onto the plane of the crossed triangle.
        const float depth = Dot(n, crossing.hit1 - v);
        Vec3f p = depth * n;
        p = ApplyVertexFriction(a, i, n, p);
        p = p + kSeparation * n;
        // Longer than 1, so never zero.
        if (Length(p) > kCorrectionLimit) p = Normalize(p);
        const float s = ContactShare(a, b);
        if (MovedByContacts(a)) a.contactPush += p;
        ShareCorrection(a, b, v, p, s, queryB);
        if (IsImmovable(b)) a.flag |= kFlagTouchedImmovable;
        ++total;
        if (++phaseCount == kContactsPerPhase) return true;
        if (vertexLanes) nearMask = VerticesNearPoint(a, i + 1, b.position, reachSquared);
    }
    return false;
}

// Edge contacts of a movable A.
void EdgePhase(RigitBody& a, RigitBody& b, int32_t& total) {
    PartnerQuery queryB;
    PreparePartner(b, queryB);
    // The edge corrections read only the crossings' points.
    queryB.mesh.normals = false;
    const bool finLanes = FinsInLanes(b);
    // Which of A's edges touch B's sphere: on the fast loops all found
    // four at a time, else each edge tested once the side bits of A's
    // records keep it. Both are taken again for the edges left after
    // every correction (both bodies may have moved).
    const bool edgeLanes = a.edgeCount <= kMaxMaskedRecords && !ReferenceLoops();
    const bool sidesUsed = !edgeLanes && !ReferenceLoops();
    SphereSides sides;
    sides.usable = false;
    uint64_t touching = 0;
    if (sidesUsed) SidesOfRecords(a, b.position, b.radius, sides);
    if (edgeLanes) touching = EdgesTouchingSphere(a, 0, b.position, b.radius);
    int phaseCount = 0;
    for (int32_t j = 0; j < a.edgeCount; ++j) {
        if (edgeLanes) {
            // On to the next edge that touches B's sphere (j < 64).
            const uint64_t ahead = touching >> j;
            if (ahead == 0) break;
            j += LowestSetBit(ahead);
        } else if (!SegmentMayTouchSphere(sides, a.edges[j].a, a.edges[j].b) ||
                   !SegmentTouchesSphere(a.vertices[a.edges[j].a].world, a.vertices[a.edges[j].b].world,
                                         b.position, b.radius)) {
            continue;
        }
        const Vec3f e0 = a.vertices[a.edges[j].a].world;
        const Vec3f e1 = a.vertices[a.edges[j].b].world;
        const MeshCrossing crossing = SegmentCrossesMesh(e0, e1, queryB.mesh);
        if (crossing.count == 0) continue;
        const Vec3f h1 = crossing.hit1;
        const Vec3f h2 = crossing.hit2;
        const Vec3f* second = crossing.count == 2 ? &h2 : nullptr;
        const FinCrossings fins = finLanes
                                      ? FinCrossingsInLanes(b, FinCornersOf(b, queryB.fins), e0, e1, h1, second)
                                      : EdgeFinCrossings(b, e0, e1, h1, second);
        if (fins.count == 0) continue;
        if (crossing.count == 2 && fins.count == 1) {
            // Both crossings were projected onto the same edge of B: the
            // nearer pair is corrected.
            if (FastDistance(fins.q2, h2) <= FastDistance(fins.q1, h1)) {
                ResolveEdgeCorrection(a, b, h2, fins.q2, queryB);
            } else {
                ResolveEdgeCorrection(a, b, h1, fins.q1, queryB);
            }
        } else if (crossing.count == 2) {
            ResolveEdgeCorrection(a, b, h1, fins.q1, queryB);
            ResolveEdgeCorrection(a, b, h2, fins.q2, queryB);
        } else {
            ResolveEdgeCorrection(a, b, h1, fins.q1, queryB);
        }
        if (IsImmovable(b)) a.flag |= kFlagTouchedImmovable;
        ++total;
        if (++phaseCount == kContactsPerPhase) return;
        if (sidesUsed) SidesOfRecords(a, b.position, b.radius, sides);
        if (edgeLanes) touching = EdgesTouchingSphere(a, j + 1, b.position, b.radius);
    }
}

}  // namespace

FinCrossings EdgeFinCrossings(const RigitBody& b, Vec3f e0, Vec3f e1, Vec3f h1,
                              const Vec3f* h2) {
    FinCrossings result = {0, h1, h2 ? *h2 : h1};
    int32_t first = -1;
    int32_t second = -1;
    Vec3f x1 = {};
    // On bodies with many edges, fins that cannot be crossed are passed
    // over; the rest run in order.
    const bool skipFins = b.edgeCount >= kBoundedTriangles && !ReferenceLoops();
    SegmentBall ball{};
    if (skipFins) {
        PointBox finCorners = BoxOfRecords(b);
        AddToBox(finCorners, b.position);
        ball = BallOfSegment(e0, e1, finCorners);
    }
    for (int32_t j = 0; j < b.edgeCount; ++j) {
        const Vec3f r = b.vertices[b.edges[j].a].world;
        const Vec3f s = b.vertices[b.edges[j].b].world;
        const Vec3f t = FinApex(b, j);
        if (skipFins && !BallMayMeetTriangle(ball, r, s, t)) continue;
        // The test may write its point even when it reports no crossing.
        Vec3f x = {};
        if (!SegmentCrossesTriangle(e0, e1, r, s, t, &x)) continue;
        if (result.count == 0) {
            first = j;
            x1 = x;
            result.count = 1;
            continue;
        }
        if (FastDistance(x, e0) <= FastDistance(x1, e0)) {
            second = first;
            first = j;
        } else {
            second = j;
        }
        result.count = 2;
        break;
    }
    return PairedWithEdges(b, result.count, first, second, h1, h2);
}

int32_t CollidePair(RigitBody& a, RigitBody& b) {
    if (IsImmovable(b) && !(a.flag & kFlagTouchImmovable)) return 0;
    if (IsImmovable(a) && !(b.flag & kFlagTouchImmovable)) return 0;
    if (!(a.flag & kFlagTouchOwnGroup) && a.groupId == b.groupId) return 0;
    const float reach = a.radius + b.radius;
    if (!(SquaredDistance(a.position, b.position) < reach * reach)) return 0;

    // A fast body wakes its partner whether or not they touch.
    if (a.motion >= kWakeMotion) b.restFrames = 0;
    if (b.motion >= kWakeMotion) a.restFrames = 0;

    RefreshVertices(a);
    RefreshVertices(b);
    int32_t total = 0;
    if (VertexPhase(a, b, total)) return total;
    if (IsImmovable(a)) return total;

    // Without a vertex contact nothing has moved since the refresh above,
    // and refreshing again would write the same positions.
    if (total != 0 || ReferenceLoops()) {
        RefreshVertices(a);
        RefreshVertices(b);
    }
    EdgePhase(a, b, total);
    return total;
}

}  // namespace tb
