// A pile of 27 cubes dropped in a grid: every cube comes to rest above
// the floor, none sunk into another beyond a small tolerance, and all of
// them asleep within a bounded number of steps.
#include <algorithm>
#include <string>

#include "geom/geometry.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::RigitBody;
using tb::Vec3f;
using tb::world;

// How deep the point lies inside a closed convex mesh with outward
// normals: the smallest distance to the planes of its triangles (negative
// outside).
float DepthInsideConvex(const RigitBody& body, Vec3f p) {
    float depth = 1e30f;
    for (const tb::TriangleIndices& t : body.triangles) {
        const Vec3f v0 = body.vertices[t.i[0]].world;
        const Vec3f n = tb::TriangleNormal(v0, body.vertices[t.i[1]].world,
                                           body.vertices[t.i[2]].world);
        depth = std::min(depth, tb::Dot(n, v0 - p));
    }
    return depth;
}

bool AllAsleep() {
    for (tb::RigitNode* n = world.head; n; n = n->next) {
        if (!tb::IsAsleep(n->body)) return false;
    }
    return true;
}

class Pile : public tbtest::WorldTest {};

TEST_F(Pile, TwentySevenCubesComeToRestApart) {
    // A 3 x 3 x 3 grid of cubes of side 10, 2 apart sideways and 3 apart
    // in height, the lowest layer 2 above the floor. Each column is
    // shifted a little so that the cubes do not land exactly edge on edge.
    const std::string path = tbtest::SourcePath("samples/models/cube10.mqo");
    for (int layer = 0; layer < 3; ++layer) {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const double shift = 0.3 * layer;
                TB_AddRigitObject(path.c_str(), -12.0 + 12.0 * col + shift, 7.1 + 13.0 * layer,
                                  -12.0 + 12.0 * row - shift, 0, 0, 0);
            }
        }
    }
    ASSERT_EQ(TB_GetRigitNum(), 27);

    constexpr int kMaxSteps = 2000;
    int steps = 0;
    while (steps < kMaxSteps && !AllAsleep()) {
        TB_Oparation();
        ++steps;
    }
    EXPECT_TRUE(AllAsleep()) << "after " << steps << " steps";

    // The floor holds a vertex at 0.1 when its body is updated; the
    // contacts of the same step may press it a little lower under the
    // weight of the column.
    constexpr float kFloorTolerance = 0.25f;
    constexpr float kPenetrationTolerance = 0.3f;
    float deepest = 0;
    float lowest = 1e30f;
    for (tb::RigitNode* a = world.head; a; a = a->next) {
        const RigitBody& body = a->body;
        for (int32_t i = 0; i < body.vertexCount; ++i) {
            const Vec3f v = body.vertices[i].world;
            lowest = std::min(lowest, v.y);
            EXPECT_GT(v.y, 0.1f - kFloorTolerance) << "body " << body.id << " vertex " << i;
            for (tb::RigitNode* b = world.head; b; b = b->next) {
                if (b == a) continue;
                const float depth = DepthInsideConvex(b->body, v);
                deepest = std::max(deepest, depth);
                EXPECT_LT(depth, kPenetrationTolerance)
                    << "vertex " << i << " of body " << body.id << " inside body " << b->body.id;
            }
        }
    }
    RecordProperty("steps", steps);
    RecordProperty("deepest", std::to_string(deepest));
    RecordProperty("lowest", std::to_string(lowest));
}

}  // namespace
