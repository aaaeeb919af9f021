// View culling against the fixed camera and the bounding-sphere query.
#include <cmath>
#include <cstring>
#include <vector>

#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "view/culling.h"
#include "world/world.h"

namespace {

using tb::Vec3f;

// Both queries read only a body's position, radius and mass.
int AddSphereBody(Vec3f position, float radius, float mass = 1.0f) {
    // The node is allocated here and handed to AppendBody; this helper never frees it. The id is
    // read after the append, so callers get the one the body has once AppendBody has run.
    auto* node = new tb::RigitNode;
    node->body.position = position;
    node->body.radius = radius;
    node->body.mass = mass;
    node->body.flag = 11;
    // Particles sit one unit apart along x, so a body at x = 3 has them at 3, 4, 5 and 6. Their
    // mean, 4.5, differs from position, so a query that worked from the particles would see
    // another centre.
    for (int i = 0; i < 4; ++i) node->body.particles[i] = position + Vec3f{float(i), 0, 0};
    tb::AppendBody(node);
    return node->body.id;
}

// The tolerance applies to each component separately, not to the distance between the two vectors.
void ExpectNear(Vec3f got, Vec3f want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(ViewTables, CornerRaysAndOutwardPlaneNormals) {
    // The order is top left, bottom left, top right, bottom right. 577.339 / 1000 is the tangent
    // of 30 degrees, half the vertical angle, and 769.785 is 4/3 of 577.339, which makes half the
    // horizontal angle about 37.6 degrees.
    const Vec3f* r = tb::CornerRays();
    ExpectNear(r[0], {-769.785f, 577.339f, 1000}, 0.01f);
    ExpectNear(r[1], {-769.785f, -577.339f, 1000}, 0.01f);
    ExpectNear(r[2], {769.785f, 577.339f, 1000}, 0.01f);
    ExpectNear(r[3], {769.785f, -577.339f, 1000}, 0.01f);
    EXPECT_EQ(tb::ScreenRay(320, 240), (Vec3f{0, 0, 1000}));

    // A positive dot product with a normal means outside that plane. For the point (0, 100, 100)
    // the top normal gives 86.6 - 50 = 36.6, while (0, 50, 100) gives 43.3 - 50 = -6.7 and is
    // inside.
    const Vec3f* n = tb::ViewNormals();
    ExpectNear(n[0], {0, 0.86603f, -0.49999f}, 1e-4f);   // top
    ExpectNear(n[1], {0, -0.86603f, -0.49999f}, 1e-4f);  // bottom
    ExpectNear(n[2], {0.79241f, 0, -0.61f}, 1e-4f);      // right
    ExpectNear(n[3], {-0.79241f, 0, -0.61f}, 1e-4f);     // left
    EXPECT_EQ(n[4], (Vec3f{0, 0, -1}));                  // near
}

struct CullCase {
    const char* name;
    Vec3f camera;
    // Degrees. Yaw 90 looks along +z, and a positive pitch looks up.
    double yaw, pitch;
    Vec3f body;
    float radius;
    // 1 when the whole sphere lies beyond some plane, 0 when any part may be in view. A body at
    // (100, 0, 100) is about 18.2 past the right plane, so radius 1 is culled and radius 20 is
    // not.
    int outside;
};

TEST(Culling, BodiesAgainstTheView) {
    const Vec3f o = {0, 0, 0};
    const std::vector<CullCase> cases = {
        {"straight ahead", o, 90, 0, {0, 0, 100}, 1, 0},
        {"behind the camera", o, 90, 0, {0, 0, -100}, 1, 1},
        {"above the view", o, 90, 0, {0, 100, 100}, 1, 1},
        {"below the view", o, 90, 0, {0, -100, 100}, 1, 1},
        {"in the upper half", o, 90, 0, {0, 50, 100}, 1, 0},
        {"beside, right", o, 90, 0, {100, 0, 100}, 1, 1},
        {"beside, left", o, 90, 0, {-100, 0, 100}, 1, 1},
        {"within the wider horizontal angle", o, 90, 0, {70, 0, 100}, 1, 0},
        {"large sphere straddling a side plane", o, 90, 0, {100, 0, 100}, 20, 0},
        {"straddling the near plane", o, 90, 0, {0, 0, -0.5f}, 1, 0},
        {"just behind the near plane", o, 90, 0, {0, 0, -1.5f}, 1, 1},
        {"far away, no far limit", o, 90, 0, {0, 0, 1.0e9f}, 1, 0},
        {"camera elsewhere, ahead", {10, 5, -20}, 90, 0, {10, 5, 80}, 1, 0},
        {"camera elsewhere, behind", {10, 5, -20}, 90, 0, {10, 5, -120}, 1, 1},
        {"horizontal angle 0 looks along -x", o, 0, 0, {-100, 0, 0}, 1, 0},
        {"horizontal angle 0, +x is behind", o, 0, 0, {100, 0, 0}, 1, 1},
        {"horizontal angle 180 looks along +x", o, 180, 0, {100, 0, 0}, 1, 0},
        {"looking up, body above", o, 90, 60, {0, 100, 100}, 1, 0},
        {"looking up, level body below the view", o, 90, 60, {0, 0, 100}, 1, 1},
        {"looking down, body below", o, 90, -60, {0, -100, 100}, 1, 0},
    };
    for (const CullCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain TEST has no fixture, so the world is reset before each case and once more after
        // the last.
        tb::ResetWorld();
        AddSphereBody({5, 5, 5}, 1);  // the queried body is not the first
        const int id = AddSphereBody(c.body, c.radius);
        const TB_Vec3d camera = {c.camera.x, c.camera.y, c.camera.z};
        EXPECT_EQ(TB_CheckCulling(id, &camera, c.yaw, c.pitch), c.outside);
    }
    tb::ResetWorld();
}

using Bsphere = tbtest::WorldTest;

TEST_F(Bsphere, EmptyWorldAndOnlyPlayerOrImmovableBodiesGiveNone) {
    const TB_Vec3d centre = {0, 0, 0};
    EXPECT_EQ(TB_CheckBsphere(&centre, 1000.0), 0);

    const int player = AddSphereBody({0, 0, 0}, 1);
    tb::world.playerBody = tb::FindBody(player);
    AddSphereBody({1, 0, 0}, 1, 100.0f);
    // Both bodies overlap the sphere, at distances 0 and 1 against a radius sum of 6, so 0 can
    // only mean that the player and the body of mass 100 were skipped.
    EXPECT_EQ(TB_CheckBsphere(&centre, 5.0), 0);

    AddSphereBody({2, 0, 0}, 1, 99.0f);  // mass 99 is still movable
    EXPECT_EQ(TB_CheckBsphere(&centre, 5.0), 1);
}

struct SphereCase {
    const char* name;
    Vec3f body;
    float bodyRadius;
    TB_Vec3d centre;
    double radius;
    // 1 means real overlap; exact contact counts as 0.
    int touches;
};

// Overlap requires the squared distance to be below the squared radius sum. Contact at (3, 4, 0)
// compares 25 with 25 and fails. In the last case (3 + 8e-10)^2 is about 9 + 4.8e-9, less than 9 +
// 1e-8, so doubles report no overlap.
TEST_F(Bsphere, OverlapIsStrictAndComputedInDoubles) {
    const std::vector<SphereCase> cases = {
        {"surfaces just touch", {3, 0, 0}, 1, {0, 0, 0}, 2.0, 0},
        {"surfaces just touch on a diagonal", {3, 4, 0}, 1, {0, 0, 0}, 4.0, 0},
        {"overlap", {3, 0, 0}, 1, {0, 0, 0}, 2.5, 1},
        {"far apart", {30, 0, 0}, 1, {0, 0, 0}, 2.5, 0},
        {"centre away from the origin", {3, 0, 0}, 1, {5, 0, 0}, 1.5, 1},
        // 2 + 1e-12 rounds to 2 as a float, which would only touch.
        {"radius beyond float precision", {3, 0, 0}, 1, {0, 0, 0}, 2.0 + 1e-12, 1},
        // Squared distance 9 + 1e-8 is 9 in floats, below (3 + 8e-10)^2.
        {"distance beyond float precision", {3, 0, 1e-4f}, 1, {0, 0, 0}, 2.0 + 8e-10, 0},
    };
    for (const SphereCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A body left from an earlier case would answer for the next one: the one at (3, 0, 0)
        // would make "far apart" return 1.
        tb::ResetWorld();
        AddSphereBody(c.body, c.bodyRadius);
        EXPECT_EQ(TB_CheckBsphere(&c.centre, c.radius), c.touches);
    }
}

// Everything a query could disturb, as bytes.
std::vector<unsigned char> WorldFingerprint() {
    std::vector<unsigned char> out;
    auto add = [&out](const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        out.insert(out.end(), c, c + n);
    };
    // Bodies are added in list order, so a reordered list changes the result too. Adding members
    // one by one keeps padding between them out of the comparison.
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next) {
        const tb::RigitBody& b = n->body;
        add(&b.particles, sizeof b.particles);
        add(&b.previous, sizeof b.previous);
        add(&b.velocity, sizeof b.velocity);
        add(&b.position, sizeof b.position);
        add(&b.radius, sizeof b.radius);
        add(&b.mass, sizeof b.mass);
        add(&b.restFrames, sizeof b.restFrames);
        add(&b.flag, sizeof b.flag);
        add(&b.id, sizeof b.id);
        add(&b.groupId, sizeof b.groupId);
    }
    add(&tb::world.bodyCount, sizeof tb::world.bodyCount);
    add(&tb::world.groupCounter, sizeof tb::world.groupCounter);
    add(&tb::world.playerBody, sizeof tb::world.playerBody);
    add(&tb::world.hand.heldBody, sizeof tb::world.hand.heldBody);
    add(&tb::gravitySwitch, sizeof tb::gravitySwitch);
    return out;
}

TEST_F(Bsphere, NeitherQueryChangesTheWorld) {
    const int a = AddSphereBody({0, 0, 100}, 1);
    const int b = AddSphereBody({0, 0, -100}, 1);
    AddSphereBody({3, 0, 0}, 2, 200.0f);
    tb::world.playerBody = tb::FindBody(b);
    // Taken after playerBody is set, so only the queries below can cause a difference.
    const std::vector<unsigned char> before = WorldFingerprint();
    const TB_Vec3d camera = {0, 0, 0};
    for (int id : {a, b, 2, 77}) {
        // The results are ignored here; these calls matter only for what they might change.
        TB_CheckCulling(id, &camera, 90, 0);
        TB_CheckCulling(id, &camera, 0, 45);
    }
    EXPECT_EQ(TB_CheckCulling(77, &camera, 90, 0), 0);  // unknown id: not culled
    // Only body a can answer: b is the player and the third body has mass 200. Its distance 100 is
    // below 100 + 1, but not below 0.5 + 1, so the two calls cover a hit and a miss.
    EXPECT_EQ(TB_CheckBsphere(&camera, 100.0), 1);
    EXPECT_EQ(TB_CheckBsphere(&camera, 0.5), 0);
    EXPECT_EQ(WorldFingerprint(), before);
}

}  // namespace
