// Body construction: surface and inner vertices, centroid, radius, the
// carrying tetrahedron, defaults and vertex records, and the objects that
// construction rejects.
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "model/body_build.h"
#include "model/model_file.h"
#include "support/test_support.h"

namespace {

using tb::ModelFace;
using tb::ModelObject;
using tb::RigitBody;
using tb::Vec3f;

// The texture coordinates encode the first corner as a * 10 + k, so a test can tell which face
// they came from: Tri(2, 1, 4) carries 20 to 25.
ModelFace Tri(int32_t a, int32_t b, int32_t c) {
    ModelFace f;
    f.cornerCount = 3;
    f.corners[0] = a;
    f.corners[1] = b;
    f.corners[2] = c;
    for (int k = 0; k < 6; ++k) f.uv[k] = static_cast<float>(a * 10 + k);
    return f;
}

// A face with two corners stands for one segment of the inner chain; corners[2] and the texture
// coordinates are left as ModelFace sets them up.
ModelFace Line(int32_t a, int32_t b) {
    ModelFace f;
    f.cornerCount = 2;
    f.corners[0] = a;
    f.corners[1] = b;
    return f;
}

// The vectors are taken by value so that callers can reuse theirs. Each count is read before its
// vector is moved, because the size of a moved-from vector can't be relied on.
ModelObject Object(std::vector<Vec3f> points, std::vector<ModelFace> faces,
                   std::vector<tb::EdgePair> edges = {}) {
    ModelObject o;
    o.pointCount = static_cast<int32_t>(points.size());
    o.points = std::move(points);
    o.faceCount = static_cast<int32_t>(faces.size());
    o.faces = std::move(faces);
    o.edgeCount = static_cast<int32_t>(edges.size());
    o.edges = std::move(edges);
    return o;
}

// An octahedron: every surface vertex at distance 1 from the centroid 0.
std::vector<Vec3f> Octahedron() {
    // Opposite corners sit in pairs (0-1, 2-3, 4-5) and cancel exactly, so the float centroid is
    // exactly 0. Points appended later start at index 6.
    return {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
}

// Every triangle is wound so that its normal points outwards; Tri(0, 2, 4), for example, has the
// normal (1, 1, 1). The order matters too, since a test reads the face at index 1.
std::vector<ModelFace> OctahedronFaces() {
    return {Tri(0, 2, 4), Tri(2, 1, 4), Tri(1, 3, 4), Tri(3, 0, 4),
            Tri(2, 0, 5), Tri(1, 2, 5), Tri(3, 1, 5), Tri(0, 3, 5)};
}

// The tolerance applies to each axis separately, so the distance between the points may be
// somewhat larger than tol.
void ExpectNear(Vec3f a, Vec3f b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(BodyBuild, SurfaceAndInnerVerticesFromTheLineFaces) {
    // A chain of n line faces runs through n + 1 points, but without line faces there is no chain
    // and no inner point, so 0 gives 0 and not 1.
    struct Case {
        const char* name;
        int32_t lineFaces;
        int32_t innerExpected;
    };
    const std::vector<Case> cases = {{"no line faces", 0, 0},
                                     {"one line face", 1, 2},
                                     {"three line faces", 3, 4}};
    for (const Case& c : cases) {
        std::vector<Vec3f> points = Octahedron();
        std::vector<ModelFace> faces = OctahedronFaces();
        const int32_t first = static_cast<int32_t>(points.size());
        for (int32_t k = 0; k < c.innerExpected; ++k) {
            // The heights rise with the index: one segment uses -0.4 and -0.2, three segments go
            // on to 0 and 0.2. This makes the first chain point the lowest and the last the
            // highest, which the nearest-vertex checks below rely on.
            points.push_back({0.0f, 0.0f, -0.4f + 0.2f * static_cast<float>(k)});
        }
        // Line faces go after all triangles, as CheckObjectForBody demands, and neighbouring ones
        // share a point.
        for (int32_t k = 0; k < c.lineFaces; ++k) faces.push_back(Line(first + k, first + k + 1));
        const ModelObject o = Object(points, faces, {{0, 2}, {1, 3}});
        ASSERT_TRUE(tb::CheckObjectForBody(o, nullptr)) << c.name;
        RigitBody b;
        tb::BuildBody(b, o, {0, 0, 0});
        // pointCount and vertices cover surface and inner points together, while vertexCount and
        // startPoints cover the six surface vertices only.
        EXPECT_EQ(b.pointCount, o.pointCount) << c.name;
        EXPECT_EQ(b.vertexCount, 6) << c.name;
        EXPECT_EQ(b.triangleCount, 8) << c.name;
        EXPECT_EQ(b.vertices.size(), points.size()) << c.name;
        EXPECT_EQ(b.startPoints.size(), 6u) << c.name;
        EXPECT_EQ(b.edgeCount, 2) << c.name;
        // The centroid and radius ignore the inner points.
        EXPECT_EQ(b.radius, 1.0f) << c.name;
        // Without a chain the two lookup tables stay empty instead of holding a marker value, so
        // they may be indexed only when inner points exist.
        if (c.innerExpected == 0) {
            EXPECT_TRUE(b.vertexInner.empty()) << c.name;
            EXPECT_TRUE(b.edgeInner.empty()) << c.name;
        } else {
            ASSERT_EQ(b.vertexInner.size(), 6u) << c.name;
            ASSERT_EQ(b.edgeInner.size(), 2u) << c.name;
            // The entries index the body's full vertex list, not the chain, so the first inner
            // point is 6 and not 0.
            for (int32_t k : b.vertexInner) {
                EXPECT_GE(k, 6) << c.name;
                EXPECT_LT(k, b.pointCount) << c.name;
            }
            // (0,0,1) is nearest to the chain's last point, (0,0,-1) to its first.
            EXPECT_EQ(b.vertexInner[4], b.pointCount - 1) << c.name;
            EXPECT_EQ(b.vertexInner[5], 6) << c.name;
        }
        // Triangles and texture coordinates of the first faces, in order.
        EXPECT_EQ(b.triangles[1].i[0], 2);
        EXPECT_EQ(b.triangles[1].i[1], 1);
        EXPECT_EQ(b.triangles[1].i[2], 4);
        // Face 1 is Tri(2, 1, 4), so its last coordinate is 2 * 10 + 5.
        EXPECT_EQ(b.triangleUVs[1].uv[5], 25.0f);
    }
}

TEST(BodyBuild, InnerVertexTiesGoToTheLowerIndex) {
    // Surface vertices 0 and 1 lie exactly between inner points 6 and 7,
    // and so does the midpoint of the edge 0-1.
    std::vector<Vec3f> points = {{0, 0, 5},  {0, 0, -5}, {5, 0, 0},
                                 {-5, 0, 0}, {0, 5, 0},  {0, -5, 0},
                                 {1, 0, 0},  {-1, 0, 0}};
    std::vector<ModelFace> faces = {Tri(0, 2, 4), Tri(1, 3, 5), Line(6, 7)};
    const ModelObject o = Object(points, faces, {{0, 1}, {0, 2}});
    ASSERT_TRUE(tb::CheckObjectForBody(o, nullptr));
    RigitBody b;
    tb::BuildBody(b, o, {0, 0, 0});
    // The surface count must be right before the tables are indexed, hence the assertion that
    // stops the test.
    ASSERT_EQ(b.vertexCount, 6);
    EXPECT_EQ(b.vertexInner[0], 6);
    EXPECT_EQ(b.vertexInner[1], 6);
    // Vertex 2 at x = 5 is 4 away from point 6 and 6 away from point 7, and vertex 3 is its mirror
    // image. These clear cases show that the lower index wins only on a tie.
    EXPECT_EQ(b.vertexInner[2], 6);
    EXPECT_EQ(b.vertexInner[3], 7);
    EXPECT_EQ(b.edgeInner[0], 6);  // midpoint (0,0,0): a tie
    // The midpoint (2.5, 0, 2.5) is about 2.9 from point 6 and 4.3 from point 7.
    EXPECT_EQ(b.edgeInner[1], 6);
}

TEST(BodyBuild, CentroidSumsInPointOrderInFloats) {
    // In point order: 1e8 + 1 rounds to 1e8, minus 1e8 is 0, plus 1 is 1:
    // 1 / 4. Any other order or a double sum gives another value.
    const ModelObject o = Object({{1e8f, 0, 0}, {1, 0, 1}, {-1e8f, 0, 0}, {1, 1, 0}},
                                 {Tri(0, 1, 2), Tri(1, 2, 3)});
    // Near 1e8 neighbouring floats are 8 apart, which is why the added 1 is lost. The y and z sums
    // are plain 1s, so they give 1 / 4 in whatever order they are added.
    const Vec3f c = tb::SurfaceCentroidOf(o);
    EXPECT_EQ(c.x, 0.25f);
    EXPECT_EQ(c.y, 0.25f);
    EXPECT_EQ(c.z, 0.25f);
    RigitBody b;
    tb::BuildBody(b, o, {0, 0, 0});
    // Local coordinates are taken relative to that same float centroid: 1 - 0.25 is exact, so the
    // comparison needs no tolerance.
    EXPECT_EQ(b.vertices[1].local.x, 0.75f);
}

TEST(BodyBuild, UnitRadiusTetrahedron) {
    const Vec3f p = {3.0f, 4.0f, 5.0f};
    RigitBody b;
    tb::PlaceTetra(b, p, 1.0f);
    const float c = 0.707071f;
    // edgeLength is the fast distance of particles 0 and 1 as placed.
    const float expectedEdge =
        tb::FastDistance(Vec3f{-1.0f, -c, 0.0f} + p, Vec3f{0.0f, c, 1.0f} + p);
    EXPECT_EQ(b.edgeLength, expectedEdge);
    // The exact distance would be sqrt(2 + 4c²), about 1.99995. The tight tolerance around 1.99656
    // therefore fails if the fast distance is replaced by a true square root.
    EXPECT_NEAR(b.edgeLength, 1.99656f, 0.00002f);
    // Particles 0 and 3 form an edge along x below the centre, 1 and 2 an edge along z above it.
    // The particles may deviate from these places by 0.003, but their centre is held far more
    // tightly below.
    const Vec3f placed[4] = {{-1, -c, 0}, {0, c, 1}, {0, c, -1}, {1, -c, 0}};
    for (int i = 0; i < 4; ++i) {
        ExpectNear(b.particles[i], placed[i] + p, 0.003f, "particle " + std::to_string(i));
        EXPECT_EQ(b.previous[i], b.particles[i]);
        EXPECT_EQ(b.velocity[i], (Vec3f{0, 0, 0}));
    }
    ExpectNear(b.position, p, 1e-5f, "position");
    EXPECT_EQ(b.motion, 0.0f);
    EXPECT_EQ(b.restFrames, 0);
    EXPECT_EQ(b.gravity, 0.1f);
    EXPECT_EQ(b.damping, 0.97f);

    // Shifting a copy keeps b as the reference for the expected places.
    RigitBody s = b;
    tb::ShiftBody(s, {10.0f, -2.0f, 0.5f});
    for (int i = 0; i < 4; ++i) {
        ExpectNear(s.particles[i], b.particles[i] + Vec3f{10.0f, -2.0f, 0.5f}, 1e-4f, "shifted");
        // The previous places must move along with the particles; otherwise the shift would leave
        // a difference between the two, as if the body had moved by itself.
        EXPECT_EQ(s.previous[i], s.particles[i]);
    }
}

TEST(BodyBuild, NewBodyIsAtRestWithWorldAxesAndKeepsModelCoordinates) {
    // An off-centre octahedron with one inner segment.
    std::vector<Vec3f> points;
    // Scaling by 2 gives radius 2, and the offset moves the centroid to (5, 1, -3), so mixing up
    // model, local and world coordinates shows in the results.
    for (Vec3f v : Octahedron()) points.push_back(v * 2.0f + Vec3f{5.0f, 1.0f, -3.0f});
    points.push_back({5.0f, 1.0f, -3.5f});
    points.push_back({5.0f, 1.0f, -2.5f});
    std::vector<ModelFace> faces = OctahedronFaces();
    faces.push_back(Line(6, 7));
    const ModelObject o = Object(points, faces);
    const Vec3f p = {100.0f, 50.0f, -20.0f};
    RigitBody b;
    tb::BuildBody(b, o, p);

    EXPECT_EQ(b.mass, 1.0f);
    EXPECT_EQ(b.friction, 0.05f);
    EXPECT_EQ(b.flag, 11);
    EXPECT_EQ(b.radius, 2.0f);  // true square root, not the fast distance
    ExpectNear(b.axisX, {1, 0, 0}, 1e-5f, "axisX");
    ExpectNear(b.axisY, {0, 1, 0}, 1e-5f, "axisY");
    ExpectNear(b.axisZ, {0, 0, 1}, 1e-5f, "axisZ");
    // The point passed to BuildBody is where the model's origin goes, not its centroid, so the
    // body's centre ends up at (105, 51, -23).
    ExpectNear(b.position, p + Vec3f{5.0f, 1.0f, -3.0f}, 1e-4f, "position");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.previous[i], b.particles[i]);
        EXPECT_EQ(b.velocity[i], (Vec3f{0, 0, 0}));
    }
    ASSERT_EQ(b.vertices.size(), 8u);
    for (size_t i = 0; i < b.vertices.size(); ++i) {
        const tb::VertexRecord& v = b.vertices[i];
        const std::string what = "vertex " + std::to_string(i);
        // Vertex 0 has the model coordinates (7, 1, -3), which gives local (2, 0, 0) and world
        // (107, 51, -23).
        ExpectNear(v.local, points[i] - Vec3f{5.0f, 1.0f, -3.0f}, 1e-6f, what);
        ExpectNear(v.world, p + points[i], 1e-3f, what);
        const float* w = v.weights.w;
        // Weights that sum to 1 let a vertex follow the particles when all of them are translated.
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-5f) << what;
        // The weights of the world position relative to the final particles;
        // they reproduce the point up to the tetrahedron's small deviations
        // from a regular shape.
        const tb::TetraWeights expected = tb::WeightsOfPoint(b, v.world);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(w[k], expected.w[k]) << what;
        Vec3f back = b.particles[0] * w[0] + b.particles[1] * w[1] + b.particles[2] * w[2] +
                     b.particles[3] * w[3];
        ExpectNear(back, v.world, 0.01f * b.radius, what);
    }
    ASSERT_EQ(b.startPoints.size(), 6u);
    // Start points are exact copies of the world positions and leave out the two inner points at
    // the end of the list.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(b.startPoints[i], b.vertices[i].world);
    EXPECT_TRUE(tb::BodyIsFinite(b));
}

TEST(BodyBuild, ObjectsConstructionCannotHandleAreRejected) {
    struct Case {
        const char* name;
        ModelObject object;
        const char* reasonHas;  // nullptr: accepted
    };
    std::vector<Vec3f> far = Octahedron();
    // The chain is placed far from the whole octahedron, while the octahedron itself stays small,
    // so only the distance to the chain can cause the rejection.
    far.push_back({200000.0f, 0, 0});
    far.push_back({200001.0f, 0, 0});
    std::vector<ModelFace> farFaces = OctahedronFaces();
    farFaces.push_back(Line(6, 7));
    std::vector<ModelFace> lineFirst = OctahedronFaces();
    // The line lands between triangles 2 and 3. It refers to points that exist in chained, so its
    // place in the list is the only thing wrong.
    lineFirst.insert(lineFirst.begin() + 3, Line(6, 7));
    std::vector<Vec3f> chained = Octahedron();
    chained.push_back({0, 0, 0});
    chained.push_back({0, 0, 0.5f});

    // The chain takes one point more than there are line faces. One line over two points leaves 0
    // surface vertices, and the closed loop of three lines over three points would leave -1, so
    // negative counts must be rejected as well. In the last case 3e38 + 3e38 exceeds the largest
    // float, about 3.4e38.
    const std::vector<Case> cases = {
        {"octahedron", Object(Octahedron(), OctahedronFaces()), nullptr},
        {"no points", Object({}, {}), "no surface vertices"},
        {"only the chain's points", Object({{0, 0, 0}, {1, 0, 0}}, {Line(0, 1)}),
         "no surface vertices"},
        {"more chain than points",
         Object({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Line(0, 1), Line(1, 2), Line(2, 0)}),
         "no surface vertices"},
        {"all surface vertices coincide",
         Object({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {Tri(0, 1, 2)}), "radius 0"},
        {"line face before a triangle", Object(chained, lineFirst), "line faces must be last"},
        {"vertex 100000 or more from the chain", Object(far, farFaces), "100000"},
        {"edge midpoint 100000 or more from the chain",
         [] {
             // Each vertex lies beside one end of the chain; the midpoint
             // of the edge 1-4 lies 150000 from both.
             std::vector<Vec3f> pts = {{-150000, 0, 0}, {-150000, 1, 0}, {-150000, 0, 1},
                                       {150000, 0, 0},  {150000, 1, 0},  {150000, 0, 1},
                                       {-150000, 0, 0.5f}, {150000, 0, 0.5f}};
             return Object(pts, {Tri(0, 1, 2), Tri(3, 4, 5), Line(6, 7)}, {{1, 4}});
         }(),
         "midpoint of edge 0"},
        {"coordinates too large for float sums",
         Object({{3e38f, 0, 0}, {3e38f, 1, 0}, {0, 0, 1}}, {Tri(0, 1, 2)}), "too far apart"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps an earlier reason from satisfying a later search.
        std::string reason;
        const bool ok = tb::CheckObjectForBody(c.object, &reason);
        if (!c.reasonHas) {
            EXPECT_TRUE(ok) << c.name << ": " << reason;
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        // Only a part of the message is compared, so the remaining wording can change freely.
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.name << ": " << reason;
    }
}

TEST(BodyBuild, BodiesTooLargeForFloatArithmeticAreNotFinite) {
    // The radius fits, but the tetrahedron's squared edge does not.
    const ModelObject o =
        Object({{1e19f, 0, 0}, {-1e19f, 0, 0}, {0, 1e19f, 0}, {0, 0, 1e19f}},
               {Tri(0, 1, 2), Tri(0, 2, 3)});
    // Passing this check does not guarantee a finite body. The radius is about 1.06e19 and its
    // square, 1.1e38, still fits a float, but an edge is about twice as long and its square,
    // 4.5e38, overflows. BodyIsFinite has to be asked after construction.
    ASSERT_TRUE(tb::CheckObjectForBody(o, nullptr));
    RigitBody b;
    tb::BuildBody(b, o, {0, 0, 0});
    EXPECT_FALSE(tb::BodyIsFinite(b));
}

}  // namespace
