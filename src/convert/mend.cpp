/*
 * Turns a loosely read object into a clean point list, triangles and an optional chain of line
 * faces, or gives the reason in leftOut why the object is not used. Faces are first cut into
 * triangles in the source numbering, then the points in use are renumbered, mirror copies are
 * added, and the chain is checked against the finished surface. The result's points therefore
 * stand in a fixed order: surface, mirror copies, chain. A bad face does not stop the object; it
 * is counted by reason and the rest goes on.
 */
#include "convert/mend.h"

#include <cmath>

#include "convert/triangulate.h"

namespace tb::convert {

namespace {

// Coordinates beyond this would overflow the body's 32-bit centroid and
// radius sums; extents below the smallest one give a zero radius.
constexpr float kLargestCoordinate = 1.0e18f;
constexpr float kSmallestExtent = 1.0e-18f;
// Surface points and edge midpoints must lie nearer than this to an inner
// point (the body's search stops at 100000; the margin covers its fast
// distance's error).
constexpr float kInnerReach = 99000.0f;

// Drops are grouped by their exact text, so two places that mean the same reason must use the same
// wording to share a count. Reasons stay in order of first occurrence.
void CountDrop(MendedObject& out, const std::string& what) {
    for (auto& d : out.dropped) {
        if (d.first == what) {
            ++d.second;
            return;
        }
    }
    out.dropped.emplace_back(what, 1);
}

// The two edges that meet at b are crossed, so with rounding the answer can depend on which corner
// comes second. Callers pass the corners in the order they will be written.
bool HasArea(Point3 a, Point3 b, Point3 c) { return !IsZero(Cross(Minus(c, b), Minus(a, b))); }

// The face's corners with repeats of the same point in a row removed
// (also around the end).
std::vector<int32_t> WithoutRepeats(const std::vector<int32_t>& c, std::vector<int32_t>& kept) {
    std::vector<int32_t> out;
    kept.clear();
    for (size_t i = 0; i < c.size(); ++i) {
        if (!out.empty() && out.back() == c[i]) continue;
        out.push_back(c[i]);
        kept.push_back(static_cast<int32_t>(i));
    }
    // Stopping at size 1 leaves one corner when all are equal; the caller then drops the face as
    // having no area.
    while (out.size() > 1 && out.back() == out.front()) {
        out.pop_back();
        kept.pop_back();
    }
    return out;
}

// Triangles in the original points' numbering, before the mirror.
struct SourceTriangle {
    int32_t corners[3];
    int32_t face;
    // Positions in the face's own corner list, not point numbers; -1 when the face has too few
    // texture values.
    int32_t uvCorner[3];
    int32_t material;
};

// Coordinates are capped at 1e18 before this is used, so the squares add up to at most about
// 1.2e37, which still fits a float.
float Distance(Point3 a, Point3 b) {
    Point3 d = Minus(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

Point3 Reflect(Point3 p, int32_t mask) {
    if (mask & 1) p.x = -p.x;
    if (mask & 2) p.y = -p.y;
    if (mask & 4) p.z = -p.z;
    return p;
}

// A point must be near all planes named in mask: for mask 3, one near x = 0 but far from y = 0
// does not count. The negated comparisons make a NaN count as off the plane.
bool OnMirrorPlanes(Point3 p, int32_t mask, float reach) {
    if ((mask & 1) && !(std::fabs(p.x) <= reach)) return false;
    if ((mask & 2) && !(std::fabs(p.y) <= reach)) return false;
    if ((mask & 4) && !(std::fabs(p.z) <= reach)) return false;
    return true;
}

int32_t Bits(int32_t mask) { return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1); }

}  // namespace

// The budget is lowered through the pointer, so one budget can be spent across several objects;
// below zero it means the work limit is used up.
MendedObject MendObject(const LooseObject& object, int64_t* triangulationBudget) {
    MendedObject out;
    if (!object.fault.empty()) {
        out.leftOut = object.fault;
        return out;
    }
    if (!object.hasVertexBlock && !object.hasFaceBlock) {
        out.leftOut = "it has no vertices and no faces (an empty or grouping object)";
        return out;
    }
    if (!object.hasVertexBlock) {
        out.leftOut = "it has no vertex block";
        return out;
    }
    const std::vector<Point3>& p = object.points;
    const int32_t pointCount = static_cast<int32_t>(p.size());
    for (const Point3& q : p) {
        // Written as a negated "within range" so that a NaN, which fails every comparison, is
        // rejected as well. Points that no face uses are checked too.
        if (!(std::fabs(q.x) <= kLargestCoordinate && std::fabs(q.y) <= kLargestCoordinate &&
              std::fabs(q.z) <= kLargestCoordinate)) {
            out.leftOut = "a vertex lies farther than 1e18 from the origin";
            return out;
        }
    }
    const std::vector<LooseFace>& faces = object.faces;
    // The trailing run of line faces is the candidate chain of inner points.
    size_t chainBegin = faces.size();
    // Walking back from the end stops at the first face that is not a readable line. Line faces
    // before that point cannot belong to the chain and are dropped in the loop below.
    while (chainBegin > 0 && faces[chainBegin - 1].readable &&
           faces[chainBegin - 1].corners.size() == 2) {
        --chainBegin;
    }
    out.hasUV = false;
    for (size_t f = 0; f < chainBegin; ++f) out.hasUV = out.hasUV || !faces[f].uv.empty();

    std::vector<SourceTriangle> tris;
    std::vector<int32_t> kept;
    std::vector<Point3> polygon;
    std::vector<std::array<int32_t, 3>> pieces;
    for (size_t f = 0; f < chainBegin; ++f) {
        const LooseFace& face = faces[f];
        if (!face.readable) {
            CountDrop(out, "unreadable face lines dropped");
            continue;
        }
        bool inside = true;
        // This has to come before the corners are used to index p and the per-point arrays.
        for (int32_t c : face.corners) inside = inside && c < pointCount;
        if (!inside) {
            CountDrop(out, "faces naming a vertex that does not exist dropped");
            continue;
        }
        if (face.corners.size() == 2) {
            CountDrop(out, "line faces dropped (not a trailing chain over the last points)");
            continue;
        }
        if (face.corners.size() < 2) {
            CountDrop(out, "faces of fewer than 2 corners dropped");
            continue;
        }
        // Counted on the corners as listed, before repeats are removed.
        if (face.corners.size() > static_cast<size_t>(kMaxFaceCorners)) {
            CountDrop(out, "faces of more than " + std::to_string(kMaxFaceCorners) + " corners dropped");
            continue;
        }
        const std::vector<int32_t> c = WithoutRepeats(face.corners, kept);
        // Two values are needed per listed corner, eight for a quad. With fewer, the face is kept
        // but all its triangles get -1.
        const bool uvOk = face.uv.size() >= 2 * face.corners.size();
        // a, b and d are positions in the cleaned list c. They lead to point numbers through c and
        // to the original corner positions through kept.
        auto add = [&](int32_t a, int32_t b, int32_t d) {
            SourceTriangle t{};
            const int32_t ks[3] = {a, b, d};
            t.face = static_cast<int32_t>(f);
            for (int32_t j = 0; j < 3; ++j) {
                t.corners[j] = c[static_cast<size_t>(ks[j])];
                t.uvCorner[j] = uvOk ? kept[static_cast<size_t>(ks[j])] : -1;
            }
            t.material = face.material;
            tris.push_back(t);
        };
        // Triangles skip the triangulator and its budget, and are not counted in
        // facesTriangulated. A quad such as 1 2 2 3 also ends up here once its repeat is gone.
        if (c.size() == 3) {
            if (!HasArea(p[static_cast<size_t>(c[0])], p[static_cast<size_t>(c[1])],
                         p[static_cast<size_t>(c[2])])) {
                CountDrop(out, "faces without area dropped (repeated or collinear corners)");
                continue;
            }
            add(0, 1, 2);
            continue;
        }
        if (c.size() < 3) {
            CountDrop(out, "faces without area dropped (repeated or collinear corners)");
            continue;
        }
        polygon.clear();
        for (int32_t k : c) polygon.push_back(p[static_cast<size_t>(k)]);
        if (!TriangulatePolygon(polygon, pieces, triangulationBudget)) {
            // A failed call has two causes, and the sign of the budget tells them apart.
            CountDrop(out, *triangulationBudget < 0
                               ? "faces dropped (the file's n-gons exceed the conversion's work limit)"
                               : "faces that cannot be triangulated dropped (no area, or crossing themselves)");
            continue;
        }
        ++out.facesTriangulated;
        out.trianglesFromFaces += static_cast<int32_t>(pieces.size());
        // polygon was filled in the order of c, so the triangulator's corner positions can go to
        // add unchanged.
        for (const auto& t : pieces) add(t[0], t[1], t[2]);
    }
    // Past this point at least one triangle exists, so at least one point is marked as surface and
    // out.points[0] can be read further down.
    if (tris.empty()) {
        out.leftOut = "it has no face of 3 or more corners with an area";
        return out;
    }

    // Which points the surface uses.
    std::vector<char> surface(static_cast<size_t>(pointCount), 0);
    for (const SourceTriangle& t : tris) {
        for (int32_t c : t.corners) surface[static_cast<size_t>(c)] = 1;
    }
    // The chain: L line faces over exactly the last L + 1 points, none of
    // them on the surface.
    const int32_t lineCount = static_cast<int32_t>(faces.size() - chainBegin);
    bool chainOk = lineCount > 0 && pointCount >= lineCount + 1;
    std::vector<char> inChain(static_cast<size_t>(pointCount), 0);
    int32_t chainPoints = 0;
    for (size_t f = chainBegin; chainOk && f < faces.size(); ++f) {
        const std::vector<int32_t>& c = faces[f].corners;
        if (c[0] == c[1]) chainOk = false;
        for (int32_t k : c) {
            // The upper bound is tested first so that surface is not read out of range. With 10
            // points and 3 line faces, only points 6 to 9 are accepted.
            if (k >= pointCount || k < pointCount - lineCount - 1 || surface[static_cast<size_t>(k)]) {
                chainOk = false;
            } else if (!inChain[static_cast<size_t>(k)]) {
                inChain[static_cast<size_t>(k)] = 1;
                ++chainPoints;
            }
        }
    }
    // Each of the last L + 1 points must be named by some line face: 3 line faces need exactly 4
    // different points.
    chainOk = chainOk && chainPoints == lineCount + 1;

    // New numbering: used surface points in order, the mirror copies, the
    // chain's points in order.
    std::vector<int32_t> index(static_cast<size_t>(pointCount), -1);
    for (int32_t i = 0; i < pointCount; ++i) {
        if (!surface[static_cast<size_t>(i)]) continue;
        // Points 0, 2 and 5 in use become 0, 1 and 2; the others keep -1. points, source and
        // mirrored are always extended together, so one position describes the same point in all
        // three.
        index[static_cast<size_t>(i)] = static_cast<int32_t>(out.points.size());
        out.points.push_back(p[static_cast<size_t>(i)]);
        out.source.push_back(i);
        out.mirrored.push_back(0);
    }
    // Taken before the mirror adds points, since the count of unused points at the end concerns
    // original points only.
    const int32_t surfaceCount = static_cast<int32_t>(out.points.size());
    auto emit = [&](const SourceTriangle& s, const std::vector<int32_t>& map, bool reverse) {
        MendedTriangle t;
        const int32_t order[3] = {0, reverse ? 2 : 1, reverse ? 1 : 2};
        for (int32_t j = 0; j < 3; ++j) {
            t.corners[j] = map[static_cast<size_t>(s.corners[order[j]])];
            t.uvCorner[j] = s.uvCorner[order[j]];
        }
        t.face = s.face;
        t.material = s.material;
        // Judged in the order written, as reading the result again would.
        if (!HasArea(out.points[static_cast<size_t>(t.corners[0])],
                     out.points[static_cast<size_t>(t.corners[1])],
                     out.points[static_cast<size_t>(t.corners[2])])) {
            return;
        }
        out.triangles.push_back(t);
    };
    for (const SourceTriangle& s : tris) emit(s, index, false);

    // Mirror: one copy per combination of the mirrored axes. A copy made
    // by an odd number of reflections has its winding reversed, so its
    // normals face outward too. Connected copies share the points that lie
    // on the mirror planes (within the mirror distance).
    const int32_t axes = object.mirror != 0 ? (object.mirrorAxis & 7) : 0;
    // A copy's points are made as its triangles need them, so a point
    // whose mirrored triangles all fall away (flat, or in the plane) is
    // not made.
    for (int32_t mask = 1; mask <= 7; ++mask) {
        // Accepts the non-empty subsets of the axes: for axes 5 (x and z) these are masks 1, 4 and
        // 5, so three copies.
        if ((mask & axes) != mask) continue;
        const bool reverse = Bits(mask) % 2 == 1;
        const int32_t order[3] = {0, reverse ? 2 : 1, reverse ? 1 : 2};
        // Fresh for each copy, so a point is made once per copy and two copies do not share their
        // new points. sharedSeen likewise counts a shared point once per copy.
        std::vector<int32_t> map(static_cast<size_t>(pointCount), -1);
        std::vector<char> sharedSeen(static_cast<size_t>(pointCount), 0);
        for (const SourceTriangle& s : tris) {
            int32_t from[3];
            bool shared[3];
            Point3 q[3];
            bool allShared = true;
            for (int32_t j = 0; j < 3; ++j) {
                from[j] = s.corners[order[j]];
                const Point3 v = p[static_cast<size_t>(from[j])];
                shared[j] = object.mirror == 2 && OnMirrorPlanes(v, mask, object.mirrorDistance);
                // A shared point stays where it is and is not moved onto the plane. With mask 1
                // and distance 0.5, a point at x = 0.3 is reused as it stands, while one at x =
                // 0.6 gets a copy at x = -0.6.
                q[j] = shared[j] ? v : Reflect(v, mask);
                allShared = allShared && shared[j];
            }
            // A face lying in the mirror plane would only be doubled.
            if (allShared || !HasArea(q[0], q[1], q[2])) continue;
            MendedTriangle t;
            for (int32_t j = 0; j < 3; ++j) {
                const size_t i = static_cast<size_t>(from[j]);
                if (shared[j]) {
                    // index is set for each corner of a triangle in tris, so the copy joins the
                    // original surface at the same point number.
                    t.corners[j] = index[i];
                    if (!sharedSeen[i]) ++out.mirrorPointsShared;
                    sharedSeen[i] = 1;
                    continue;
                }
                if (map[i] < 0) {
                    map[i] = static_cast<int32_t>(out.points.size());
                    out.points.push_back(q[j]);
                    out.source.push_back(from[j]);
                    out.mirrored.push_back(static_cast<uint8_t>(mask));
                }
                t.corners[j] = map[i];
            }
            // Texture corners take the same swap as the points, so each corner keeps its own
            // coordinates when the winding is reversed.
            for (int32_t j = 0; j < 3; ++j) t.uvCorner[j] = s.uvCorner[order[j]];
            t.face = s.face;
            t.material = s.material;
            out.triangles.push_back(t);
        }
        ++out.mirrorCopies;
    }
    // Includes the mirror copies, and is taken before chain points are appended, so the reach test
    // below covers the whole surface and nothing else.
    const int32_t allSurface = static_cast<int32_t>(out.points.size());

    // The surface must have an extent, or the body has no radius.
    Point3 lo = out.points[0], hi = out.points[0];
    for (const Point3& q : out.points) {
        lo = {std::fmin(lo.x, q.x), std::fmin(lo.y, q.y), std::fmin(lo.z, q.z)};
        hi = {std::fmax(hi.x, q.x), std::fmax(hi.y, q.y), std::fmax(hi.z, q.z)};
    }
    // One axis with enough extent is sufficient, so a flat object passes.
    if (!(hi.x - lo.x >= kSmallestExtent || hi.y - lo.y >= kSmallestExtent ||
          hi.z - lo.z >= kSmallestExtent)) {
        // Starting again from an empty result keeps points, triangles and drop counts from
        // remaining beside the reason.
        out = MendedObject{};
        out.leftOut = "all its vertices coincide";
        return out;
    }

    // Every surface point and edge midpoint must find an inner point.
    if (chainOk) {
        std::vector<Point3> inner;
        for (int32_t i = 0; i < pointCount; ++i) {
            if (inChain[static_cast<size_t>(i)]) inner.push_back(p[static_cast<size_t>(i)]);
        }
        auto reaches = [&](Point3 q) {
            for (const Point3& k : inner) {
                if (Distance(q, k) < kInnerReach) return true;
            }
            return false;
        };
        // One point out of reach is enough to give up the whole chain; it is not kept in part.
        for (int32_t i = 0; i < allSurface && chainOk; ++i) {
            chainOk = reaches(out.points[static_cast<size_t>(i)]);
        }
        for (size_t t = 0; t < out.triangles.size() && chainOk; ++t) {
            const int32_t* c = out.triangles[t].corners;
            for (int32_t j = 0; j < 3 && chainOk; ++j) {
                Point3 a = out.points[static_cast<size_t>(c[j])];
                Point3 b = out.points[static_cast<size_t>(c[(j + 1) % 3])];
                // Ends within reach do not imply that the middle is: an edge 300000 long with an
                // inner point at each end has its midpoint 150000 from both, and fails. The third
                // edge closes the triangle through (j + 1) % 3.
                chainOk = reaches({(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f});
            }
        }
        if (!chainOk) {
            for (int32_t i = 0; i < lineCount; ++i) {
                CountDrop(out, "line faces dropped (their inner points lie 99000 or farther from the surface)");
            }
        }
    } else {
        // With no trailing line faces lineCount is 0, so nothing is reported.
        for (int32_t i = 0; i < lineCount; ++i) {
            CountDrop(out, "line faces dropped (not a trailing chain over the last points)");
        }
    }
    // Asked again because the reach test may have cleared it. Chain points go in last and are not
    // mirrored, which keeps them the final points of the result.
    if (chainOk) {
        for (int32_t i = 0; i < pointCount; ++i) {
            if (!inChain[static_cast<size_t>(i)]) continue;
            // A chain point is not on the surface, so its entry was still -1 and no triangle's
            // number changes.
            index[static_cast<size_t>(i)] = static_cast<int32_t>(out.points.size());
            out.points.push_back(p[static_cast<size_t>(i)]);
            out.source.push_back(i);
            out.mirrored.push_back(0);
        }
        for (size_t f = chainBegin; f < faces.size(); ++f) {
            const std::vector<int32_t>& c = faces[f].corners;
            out.lines.push_back({index[static_cast<size_t>(c[0])], index[static_cast<size_t>(c[1])]});
        }
        out.lineFacesKept = lineCount;
    }
    // Mirror copies are left out. With 10 points, 6 on the surface and 3 in a kept chain, 1 is
    // reported as dropped; if the chain was given up, 4 are.
    int32_t used = surfaceCount + (chainOk ? chainPoints : 0);
    out.unusedPointsDropped = pointCount - used;
    return out;
}

}  // namespace tb::convert
