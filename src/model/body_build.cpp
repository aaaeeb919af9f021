// Body construction: copies the mesh, separates surface and inner
// vertices, sizes the carrying tetrahedron from the mesh's bounding radius
// and gives every point its local position, world position and weights.
#include "model/body_build.h"

#include <cmath>

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"

namespace tb {

namespace {

// Nearest-inner searches start from this bound, so an object with a surface vertex or edge
// midpoint that has no inner vertex reading below it is rejected by CheckObjectForBody.
constexpr float kInnerSearchBound = 100000.0f;
// Half-height factor of the tetrahedron; deliberately 0.707071, not 1/sqrt(2).
constexpr float kTetraHeightFactor = 0.707071f;

// Splits an object's points by index: surface vertices come first, 0 to vertexCount - 1, and inner
// ones fill the rest up to pointCount.
struct InnerLayout {
    int32_t lineCount = 0;
    int32_t innerCount = 0;
    int32_t vertexCount = 0;
};

// Inner vertices are not marked in the object; their number follows from the line faces, n of them
// joining n + 1 points. With 20 points and 3 line faces, 4 points are inner and 16 are surface.
// vertexCount can come out zero or negative, so callers must test it before dividing by it.
InnerLayout LayoutOf(const ModelObject& object) {
    InnerLayout layout;
    for (const ModelFace& f : object.faces) layout.lineCount += (f.cornerCount == 2);
    layout.innerCount = layout.lineCount > 0 ? layout.lineCount + 1 : 0;
    layout.vertexCount = object.pointCount - layout.innerCount;
    return layout;
}

// Sum of the first count points per component in point order, divided by
// the count.
Vec3f SurfaceCentroid(const std::vector<Vec3f>& points, int32_t count) {
    Vec3f sum = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < count; ++i) {
        const Vec3f& p = points[static_cast<size_t>(i)];
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    // A count of 0 would give 0/0, a NaN centre; CheckObjectForBody and SurfaceCentroidOf both
    // return before that can happen.
    const float n = static_cast<float>(count);
    return {sum.x / n, sum.y / n, sum.z / n};
}

// Overflow gives an infinite radius, which the caller can detect, but a NaN length fails the
// comparison and is skipped. That is why CheckObjectForBody tests the centre as well as the
// radius.
float RadiusAbout(const std::vector<Vec3f>& points, int32_t count, Vec3f centre) {
    float radius = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        float length = Length(points[static_cast<size_t>(i)] - centre);
        if (length > radius) radius = length;
    }
    return radius;
}

// The inner vertex nearest to target by FastDistance: start bound 100000,
// strict comparison, ascending index, so ties go to the lower index.
// False when none lies nearer than the bound.
bool NearestInner(const std::vector<Vec3f>& points, Vec3f target, int32_t firstInner,
                  int32_t pointCount, int32_t* found) {
    float best = kInnerSearchBound;
    bool any = false;
    for (int32_t k = firstInner; k < pointCount; ++k) {
        // FastDistance reads slightly short, so a vertex just beyond 100000 may still count as
        // nearer. The check and CopyMesh both search through this function and therefore agree on
        // what is found.
        float d = FastDistance(target, points[static_cast<size_t>(k)]);
        if (d < best) {
            *found = k;
            best = d;
            any = true;
        }
    }
    return any;
}

// Both ends of the edge must be valid point indices, as they are used here without a range test.
Vec3f EdgeMidpoint(const std::vector<Vec3f>& points, const EdgePair& e) {
    const Vec3f& a = points[static_cast<size_t>(e.a)];
    const Vec3f& b = points[static_cast<size_t>(e.b)];
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vec3f v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

}  // namespace

// Must pass before BuildBody, which repeats none of these tests. The order matters: the surface
// count is known to be positive before the centroid divides by it, and the radius is known to be
// finite before it is compared with 0. reason may be null.
bool CheckObjectForBody(const ModelObject& object, std::string* reason) {
    auto fail = [reason](std::string text) {
        if (reason) *reason = std::move(text);
        return false;
    };
    const InnerLayout layout = LayoutOf(object);
    // For example, 5 points with 4 line faces count as 5 inner vertices and leave no surface.
    if (layout.vertexCount <= 0) {
        return fail("object has no surface vertices (" + std::to_string(object.pointCount) +
                    " points, " + std::to_string(layout.innerCount) + " of them inner)");
    }
    // The triangles are the first faces; line faces must all follow them.
    bool seenLine = false;
    // CopyMesh takes the first triangleCount faces as the triangles. A line face among them would
    // be copied as a triangle, and a real one at the end would be dropped.
    for (int32_t i = 0; i < object.faceCount; ++i) {
        bool line = object.faces[static_cast<size_t>(i)].cornerCount == 2;
        if (seenLine && !line) {
            return fail("face " + std::to_string(i) +
                        " has 3 or 4 corners but follows a line face; line faces must be last");
        }
        seenLine = seenLine || line;
    }
    const Vec3f centre = SurfaceCentroid(object.points, layout.vertexCount);
    const float radius = RadiusAbout(object.points, layout.vertexCount, centre);
    // Finite coordinates are not enough: points 1e20 apart have a squared distance of 1e40, beyond
    // the float maximum of about 3.4e38.
    if (!Finite(centre) || !Finite(radius)) {
        return fail("surface vertices are too far apart for 32-bit arithmetic");
    }
    // With radius 0, PlaceTetra would put all four particles on one point, leaving no volume to
    // take weights from.
    if (radius == 0.0f) {
        return fail("all surface vertices coincide (radius 0)");
    }
    // A trial run of the searches CopyMesh makes later; only success counts here and the index k
    // is discarded.
    if (layout.innerCount > 0) {
        int32_t k = 0;
        for (int32_t j = 0; j < layout.vertexCount; ++j) {
            if (!NearestInner(object.points, object.points[static_cast<size_t>(j)],
                              layout.vertexCount, object.pointCount, &k)) {
                return fail("surface vertex " + std::to_string(j) +
                            " lies 100000 or farther from every inner vertex");
            }
        }
        for (int32_t j = 0; j < object.edgeCount; ++j) {
            Vec3f m = EdgeMidpoint(object.points, object.edges[static_cast<size_t>(j)]);
            if (!NearestInner(object.points, m, layout.vertexCount, object.pointCount, &k)) {
                return fail("the midpoint of edge " + std::to_string(j) +
                            " lies 100000 or farther from every inner vertex");
            }
        }
    }
    return true;
}

// Fills the counts first, because the array sizes and loops below read them from the body.
void CopyMesh(RigitBody& body, const ModelObject& object) {
    const InnerLayout layout = LayoutOf(object);
    body.edgeCount = object.edgeCount;
    body.pointCount = object.pointCount;
    body.vertexCount = layout.vertexCount;
    body.triangleCount = object.faceCount - layout.lineCount;

    // Both lists stay empty for an object without line faces, even if the body held a mesh before.
    body.vertexInner.clear();
    body.edgeInner.clear();
    if (layout.innerCount > 0) {
        // An object that passed CheckObjectForBody always finds an inner
        // vertex; the first one stands in otherwise, so the index is valid.
        body.vertexInner.assign(static_cast<size_t>(body.vertexCount), layout.vertexCount);
        for (int32_t j = 0; j < body.vertexCount; ++j) {
            NearestInner(object.points, object.points[static_cast<size_t>(j)],
                         layout.vertexCount, object.pointCount,
                         &body.vertexInner[static_cast<size_t>(j)]);
        }
    }
    body.edges.assign(object.edges.begin(), object.edges.begin() + object.edgeCount);
    if (layout.innerCount > 0) {
        body.edgeInner.assign(static_cast<size_t>(body.edgeCount), layout.vertexCount);
        for (int32_t j = 0; j < body.edgeCount; ++j) {
            // Reads the body's own edge list, so the edges must be copied before this loop.
            Vec3f m = EdgeMidpoint(object.points, body.edges[static_cast<size_t>(j)]);
            NearestInner(object.points, m, layout.vertexCount, object.pointCount,
                         &body.edgeInner[static_cast<size_t>(j)]);
        }
    }
    body.triangles.resize(static_cast<size_t>(body.triangleCount));
    body.triangleUVs.resize(static_cast<size_t>(body.triangleCount));
    for (int32_t t = 0; t < body.triangleCount; ++t) {
        const ModelFace& f = object.faces[static_cast<size_t>(t)];
        // Only the first three corners of a face are kept, with six uv floats.
        for (int c = 0; c < 3; ++c) body.triangles[static_cast<size_t>(t)].i[c] = f.corners[c];
        for (int u = 0; u < 6; ++u) body.triangleUVs[static_cast<size_t>(t)].uv[u] = f.uv[u];
    }
}

// Sets four particles around p: 0 and 3 lie along x at height -c, 1 and 2 along z at +c. For r =
// 10, c is 7.07071, so particles 0 and 1 differ by (10, 14.14142, 10), about 19.9995 apart, while
// 0 and 3 are 20 apart. The result is a nearly regular tetrahedron with edge 2r.
void PlaceTetra(RigitBody& body, Vec3f p, float r) {
    body.motion = 0.0f;
    body.gravity = 0.1f;
    body.restFrames = 0;
    body.damping = 0.97f;
    const float c = r * kTetraHeightFactor;
    body.particles[0] = Vec3f{-r, -c, 0.0f} + p;
    body.particles[1] = Vec3f{0.0f, c, r} + p;
    body.particles[2] = Vec3f{0.0f, c, -r} + p;
    body.particles[3] = Vec3f{r, -c, 0.0f} + p;
    body.edgeLength = FastDistance(body.particles[0], body.particles[1]);
    RestoreShape(body);
    for (Vec3f& v : body.velocity) v = {0.0f, 0.0f, 0.0f};
    // Copied after RestoreShape, so that previous matches the final particles and the body starts
    // without displacement.
    for (int i = 0; i < 4; ++i) body.previous[i] = body.particles[i];
}

// Moves the particles only; the vertices' world positions are stale afterwards until
// RefreshVertices runs, as BuildBody does next.
void ShiftBody(RigitBody& body, Vec3f d) {
    const Mat4 move = TranslationMatrix(d);
    for (Vec3f& particle : body.particles) particle = TransformPoint(particle, move);
    RestoreShape(body);
    for (int i = 0; i < 4; ++i) body.previous[i] = body.particles[i];
}

// The object must have passed CheckObjectForBody. Each stage feeds the next: counts, local
// positions, radius, tetrahedron, world positions, weights. The body's centre ends at p plus the
// surface centroid, so the model's own offset is kept: with centroid x = 2 and p.x = 100, a point
// at x = 5 gets local x = 3 and the body stands at x = 102.
void BuildBody(RigitBody& body, const ModelObject& object, Vec3f p) {
    body.mass = 1.0f;
    body.friction = 0.05f;
    body.flag = kFlagTouchOwnGroup | kFlagTouchImmovable | kFlagCarry;  // 11
    body.contactPush = {0.0f, 0.0f, 0.0f};
    CopyMesh(body, object);
    body.vertices.assign(static_cast<size_t>(body.pointCount), VertexRecord{});
    body.startPoints.assign(static_cast<size_t>(body.vertexCount), Vec3f{0.0f, 0.0f, 0.0f});

    const Vec3f centre = SurfaceCentroid(object.points, body.vertexCount);
    // Inner vertices are also stored relative to the surface centroid, although they affect
    // neither that centroid nor the radius.
    for (int32_t i = 0; i < body.pointCount; ++i) {
        body.vertices[static_cast<size_t>(i)].local = object.points[static_cast<size_t>(i)] - centre;
    }
    body.radius = 0.0f;
    for (int32_t i = 0; i < body.vertexCount; ++i) {
        float length = Length(body.vertices[static_cast<size_t>(i)].local);
        if (length > body.radius) body.radius = length;
    }
    // Placing at p and then shifting by the centroid rounds in two steps, and edgeLength is
    // measured before the shift. Placing directly at p + centre could change the resulting bits.
    PlaceTetra(body, p, body.radius);
    ShiftBody(body, centre);
    RefreshVertices(body);
    // Weights need the refreshed world positions and the particles in their final place. The
    // tetrahedron does not enclose the whole bounding sphere, its edges passing about 0.707 r from
    // the centre, so a weight may be negative.
    for (VertexRecord& v : body.vertices) v.weights = WeightsOfPoint(body, v.world);
    for (int32_t i = 0; i < body.vertexCount; ++i) {
        body.startPoints[static_cast<size_t>(i)] = body.vertices[static_cast<size_t>(i)].world;
    }
}

// The same centre that BuildBody adds to p, or the zero vector if the object has no surface
// vertices.
Vec3f SurfaceCentroidOf(const ModelObject& object) {
    const InnerLayout layout = LayoutOf(object);
    if (layout.vertexCount <= 0) return {0.0f, 0.0f, 0.0f};
    return SurfaceCentroid(object.points, layout.vertexCount);
}

// Limits each coordinate separately, bound included, so the region is a cube and not a sphere. NaN
// fails the comparisons and counts as out of reach; BodyFromObject calls BodyIsFinite first, so
// such a body gets its own reason.
bool BodyWithinReach(const RigitBody& body) {
    auto near = [](Vec3f p) {
        return std::fabs(p.x) <= kFarthestBodyPoint && std::fabs(p.y) <= kFarthestBodyPoint &&
               std::fabs(p.z) <= kFarthestBodyPoint;
    };
    for (const Vec3f& p : body.particles) {
        if (!near(p)) return false;
    }
    for (const VertexRecord& v : body.vertices) {
        if (!near(v.world)) return false;
    }
    return true;
}

// Meant for a body that BuildBody has completed: an object that passed its own check can still
// overflow once p is added. Inner vertices and all weights are tested too.
bool BodyIsFinite(const RigitBody& body) {
    for (int i = 0; i < 4; ++i) {
        if (!Finite(body.particles[i]) || !Finite(body.previous[i]) || !Finite(body.velocity[i])) {
            return false;
        }
    }
    if (!Finite(body.edgeLength) || !Finite(body.radius) || !Finite(body.axisX) ||
        !Finite(body.axisY) || !Finite(body.axisZ) || !Finite(body.position)) {
        return false;
    }
    for (const VertexRecord& v : body.vertices) {
        if (!Finite(v.world) || !Finite(v.local)) return false;
        for (float w : v.weights.w) {
            if (!Finite(w)) return false;
        }
    }
    return true;
}

}  // namespace tb
