// The drawing buffer: three vertices per triangle from the current world
// positions, flat normals, fixed colours, the model's texture coordinates,
// and a read of 3 * triangle count vertices that is always valid.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "geom/geometry.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "view/poly.h"
#include "world/world.h"

namespace {

using tb::Vec3f;

// The colour test below picks single bytes out of a copied vertex, so it depends on these offsets:
// 24 to 27 for diffuse, 28 to 31 for specular, 40 to 47 for the second texture pair, with 48 bytes
// from one vertex to the next. A changed layout stops the build here before any test can read the
// wrong field.
static_assert(offsetof(TB_DrawVertex, x) == 0 && offsetof(TB_DrawVertex, nx) == 12 &&
                  offsetof(TB_DrawVertex, diffuse) == 24 &&
                  offsetof(TB_DrawVertex, specular) == 28 && offsetof(TB_DrawVertex, u) == 32 &&
                  offsetof(TB_DrawVertex, secondU) == 40 && sizeof(TB_DrawVertex) == 48,
              "the drawing vertex layout is fixed to the byte");

// A body made by hand: only the fields the drawing output reads are real.
// `local` and `startPoints` hold other values, so using them shows.
int AddMeshBody(const std::vector<Vec3f>& points, const std::vector<tb::TriangleIndices>& tris) {
    auto* node = new tb::RigitNode;
    tb::RigitBody& b = node->body;
    b.pointCount = b.vertexCount = static_cast<int32_t>(points.size());
    for (const Vec3f& p : points) {
        b.vertices.push_back({p, {-7.0f, -7.0f, -7.0f}, {{0.25f, 0.25f, 0.25f, 0.25f}}});
        b.startPoints.push_back({p.x + 50.0f, p.y, p.z});
    }
    b.triangleCount = static_cast<int32_t>(tris.size());
    b.triangles = tris;
    for (size_t t = 0; t < tris.size(); ++t) {
        tb::TriangleUV uv;
        // Triangle t gets the values 10t + 0.5 to 10t + 5.5, so triangle 2 holds 20.5 to 25.5. No
        // value occurs twice in a body, so a swapped u and v, a wrong corner or a neighbouring
        // triangle's coordinates all fail the comparison. The halves are exact in a float, which
        // lets the tests compare with EXPECT_EQ.
        for (int j = 0; j < 6; ++j) uv.uv[j] = static_cast<float>(t) * 10.0f + j + 0.5f;
        b.triangleUVs.push_back(uv);
    }
    b.mass = 1.0f;
    tb::AppendBody(node);
    return b.id;
}

// A strip of `count` triangles over distinct points; `seed` makes bodies
// differ from one another.
int AddStripBody(int count, float seed) {
    std::vector<Vec3f> points;
    // Triangle t uses points t, t + 1 and t + 2, so the last one, count - 1, needs point count + 1
    // and the strip needs count + 2 points.
    for (int i = 0; i < count + 2; ++i) {
        const float f = static_cast<float>(i);
        // x grows by 1 from point to point, which keeps the points distinct. With seed 3, point 7
        // is (10, 6, -6). The seed shifts x and scales y, so strips with different seeds already
        // differ in their first vertex.
        points.push_back({f + seed, static_cast<float>(i % 5) * seed, static_cast<float>(i % 3) - f});
    }
    std::vector<tb::TriangleIndices> tris;
    for (int t = 0; t < count; ++t) tris.push_back({{t, t + 1, t + 2}});
    return AddMeshBody(points, tris);
}

// Takes a count of vertices, not bytes, and returns a copy. The copy matters because later draws
// reuse the same memory: comparing two pointers to it would compare the buffer with itself.
std::vector<unsigned char> Bytes(const TB_DrawVertex* p, size_t count) {
    const auto* c = reinterpret_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(c, c + count * sizeof(TB_DrawVertex));
}

// Every vertex of the body, as the host reads it: position, flat normal of
// its triangle, texture coordinates, fixed colours.
void ExpectBodyDrawn(const TB_DrawVertex* out, int id) {
    // The expected values come from the body as it is now, so call this before changing the body
    // and before another draw overwrites `out`.
    const tb::RigitBody* b = tb::FindBody(id);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(b, nullptr);
    for (int t = 0; t < b->triangleCount; ++t) {
        const auto& tri = b->triangles[t];
        Vec3f c[3];
        for (int k = 0; k < 3; ++k) c[k] = b->vertices[tri.i[k]].world;
        const Vec3f n = tb::FaceNormal(c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k) {
            // Corners are stored in triangle order with no index list: corner 1 of triangle 2 is
            // entry 7, and its texture pair is uv[2] and uv[3].
            const TB_DrawVertex& v = out[3 * t + k];
            SCOPED_TRACE(testing::Message() << "triangle " << t << " corner " << k);
            EXPECT_EQ(v.x, c[k].x);
            EXPECT_EQ(v.y, c[k].y);
            EXPECT_EQ(v.z, c[k].z);
            EXPECT_EQ(v.nx, n.x);
            EXPECT_EQ(v.ny, n.y);
            EXPECT_EQ(v.nz, n.z);
            EXPECT_EQ(v.u, b->triangleUVs[t].uv[2 * k]);
            EXPECT_EQ(v.v, b->triangleUVs[t].uv[2 * k + 1]);
            // One wrong corner is enough to report; without this a bad draw of 1500 triangles
            // would print thousands of failures. HasFailure looks at the whole test, so an earlier
            // failure also ends the walk after the first corner.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

using PolyOutput = tbtest::WorldTest;

TEST_F(PolyOutput, TwelveTrianglesFillTheFirst36EntriesAndLeaveTheRest) {
    const int big = AddStripBody(20, 3.0f);
    const int cube = AddStripBody(12, 1.0f);
    TB_DrawVertex* first = TB_GetRigitPoly(big);
    // The snapshot has to be taken before the second draw, which writes into the same buffer. It
    // holds the larger body's 60 vertices at the front.
    const std::vector<unsigned char> before = Bytes(first, tb::kPolyBufferVertices);

    TB_DrawVertex* second = TB_GetRigitPoly(cube);
    EXPECT_EQ(second, first);
    ExpectBodyDrawn(second, cube);
    const std::vector<unsigned char> after = Bytes(second, tb::kPolyBufferVertices);
    const size_t written = 36 * sizeof(TB_DrawVertex);
    // The comparison starts at byte 36 * 48 = 1728 and runs to the end of the fixed buffer, so a
    // single byte written past the twelfth triangle fails it.
    EXPECT_TRUE(std::equal(after.begin() + written, after.end(), before.begin() + written));
    // Entries 36 ... 59 still hold the larger body's triangles.
    EXPECT_EQ(second[36].x, first[36].x);
    // Guards against a second call that wrote nothing, which would pass the check of the tail. The
    // seeds 3 and 1 already make the first x differ.
    EXPECT_NE(std::memcmp(&after[0], &before[0], written), 0);
}

TEST_F(PolyOutput, EveryCallReturnsTheSameBufferWithTheLatestBody) {
    const int a = AddStripBody(2, 1.0f);
    const int b = AddStripBody(2, 2.0f);
    TB_DrawVertex* pa = TB_GetRigitPoly(a);
    // Checked before `b` is drawn, since that draw replaces these vertices.
    ExpectBodyDrawn(pa, a);
    TB_DrawVertex* pb = TB_GetRigitPoly(b);
    EXPECT_EQ(pa, pb);
    ExpectBodyDrawn(pb, b);
    // Later world positions are what the next call draws.
    tb::FindBody(a)->vertices[0].world = {9.0f, 8.0f, 7.0f};
    // The body must be drawn again for the new position to appear. In a strip only triangle 0 uses
    // point 0, as its first corner, so the change is looked for in entry 0.
    pa = TB_GetRigitPoly(a);
    EXPECT_EQ(pa[0].x, 9.0f);
    ExpectBodyDrawn(pa, a);
}

struct NormalCase {
    const char* name;
    Vec3f v0, v1, v2;
    Vec3f normal;
};

TEST_F(PolyOutput, FlatNormalOfEachTriangle) {
    // The normal follows (v1 - v0) x (v2 - v0), scaled to length 1. In the third case (0, 0, 2) x
    // (2, 0, 0) = (0, 4, 0), which becomes (0, 1, 0). Where two corners coincide the product is
    // zero and the expected normal is zero too; a division by that length would give NaN, which
    // equals nothing and fails.
    const std::vector<NormalCase> cases = {
        {"counter-clockwise in xy", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"clockwise in xy", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"facing up, not unit size", {0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 1, 0}},
        {"first two corners equal", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {0, 0, 0}},
        {"last two corners equal", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
        {"all corners equal", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.name);
        tb::ResetWorld();
        const int id = AddMeshBody({c.v0, c.v1, c.v2}, {{{0, 1, 2}}});
        const TB_DrawVertex* out = TB_GetRigitPoly(id);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k].nx, c.normal.x);
            EXPECT_EQ(out[k].ny, c.normal.y);
            EXPECT_EQ(out[k].nz, c.normal.z);
        }
    }
}

TEST_F(PolyOutput, ColourAndSecondTextureBytesAreFixed) {
    const int id = AddStripBody(12, 2.5f);
    // Twelve triangles give 36 vertices, so the whole drawn range of the body is examined. Each
    // colour has four equal bytes, so the result does not depend on byte order.
    const std::vector<unsigned char> bytes = Bytes(TB_GetRigitPoly(id), 36);
    for (size_t v = 0; v < 36; ++v) {
        const unsigned char* p = &bytes[v * 48];
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        for (int i = 24; i < 28; ++i) EXPECT_EQ(p[i], 255);
        for (int i = 28; i < 32; ++i) EXPECT_EQ(p[i], 0);
        for (int i = 40; i < 48; ++i) EXPECT_EQ(p[i], 0);
    }
}

// More than 333 triangles do not fit in 1000 vertices; the host still
// reads 3 * TB_GetRigitTnum vertices, which AddressSanitizer checks here.
TEST_F(PolyOutput, LargeBodiesAreReadableInFullAndLeaveTheFixedBufferAlone) {
    const int small = AddStripBody(5, 1.0f);
    TB_DrawVertex* fixed = TB_GetRigitPoly(small);
    // 333 triangles need 999 vertices and still go to the fixed buffer; 334 need 1002 and are the
    // first that do not.
    const int largestThatFits = AddStripBody(333, 2.0f);
    EXPECT_EQ(TB_GetRigitPoly(largestThatFits), fixed);
    ExpectBodyDrawn(fixed, largestThatFits);

    // Draws the small body again so that the snapshot, and the comparison after each large draw,
    // start from a known front of the buffer.
    TB_GetRigitPoly(small);
    const std::vector<unsigned char> fixedBefore = Bytes(fixed, tb::kPolyBufferVertices);
    // The counts rise from just over the limit to 1500 and then drop to 700, so both a growing and
    // a shrinking request are covered.
    for (int count : {334, 400, 1500, 700}) {
        SCOPED_TRACE(count);
        const int id = AddStripBody(count, 0.5f);
        ASSERT_EQ(TB_GetRigitTnum(id), count);
        const TB_DrawVertex* out = TB_GetRigitPoly(id);
        EXPECT_NE(out, fixed);
        // Copying the full range touches every byte a host would read, and the contents are then
        // checked on the copy.
        const std::vector<unsigned char> read =
            Bytes(out, 3 * static_cast<size_t>(TB_GetRigitTnum(id)));
        ExpectBodyDrawn(reinterpret_cast<const TB_DrawVertex*>(read.data()), id);
        EXPECT_EQ(Bytes(fixed, tb::kPolyBufferVertices), fixedBefore);
    }
    // Drawing large bodies must not switch later small ones away from the fixed buffer.
    EXPECT_EQ(TB_GetRigitPoly(small), fixed);
}

TEST_F(PolyOutput, UnknownIdOrNoTrianglesLeavesTheBufferAsItIs) {
    const int id = AddStripBody(4, 1.0f);
    // One point and no triangles: the body exists, so this takes a different case from the unknown
    // ids below.
    const int empty = AddMeshBody({{0, 0, 0}}, {});
    TB_DrawVertex* fixed = TB_GetRigitPoly(id);
    // The buffer holds four drawn triangles at this point, so a call that cleared it would show as
    // well as one that wrote to it.
    const std::vector<unsigned char> before = Bytes(fixed, tb::kPolyBufferVertices);
    EXPECT_EQ(TB_GetRigitPoly(id + 100), fixed);
    EXPECT_EQ(TB_GetRigitPoly(-1), fixed);
    EXPECT_EQ(TB_GetRigitPoly(empty), fixed);
    EXPECT_EQ(Bytes(fixed, tb::kPolyBufferVertices), before);
}

}  // namespace
