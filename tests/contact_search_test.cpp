// The fast contact search (B's triangles and fins four at a time, kept
// corners, the bounds that pass over meshes) must leave both bodies with
// the plain loops' bits: pairs at the edge of every rejection (faces just
// touching, a vertex exactly on a face, an edge in a face's plane or
// through an edge or a corner), random turned cubes near touching, and
// huge, tiny and non-finite coordinates; and a crossing reported across a
// gap, which a test of the bodies' boxes would have missed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "collision/collide_pair.h"
#include "geom/geometry.h"
#include "geom/segment_bounds.h"
#include "math/reference_loops.h"
#include "support/float_rng.h"
#include "support/body_maker.h"

namespace {

using tb::RigitBody;
using tb::Vec3f;

class Rng : public tbtest::FloatRng {
public:
    explicit Rng(uint64_t seed) : FloatRng(seed, 3) {}
};

// The 12 edges of a cube whose corner k has bit 0, 1, 2 for x, y, z.
std::vector<tb::EdgePair> CubeEdges() {
    std::vector<tb::EdgePair> edges;
    for (int bit = 1; bit <= 4; bit <<= 1)
        for (int k = 0; k < 8; ++k)
            if (!(k & bit)) edges.push_back({k, k | bit});
    return edges;
}

// A cube of half side h at `centre` (stretched by `stretch` along its
// axes: a plank), turned by the rows of `turn`, with its 12 edges;
// corners, triangles and faces as MakeBoxMesh gives them.
void MakeTurnedCube(RigitBody& body, Vec3f centre, float h, const Vec3f turn[3], int group,
                    Vec3f stretch = {1, 1, 1}) {
    RigitBody box;
    tbtest::MakeBoxMesh(box, {0, 0, 0}, h);
    std::vector<Vec3f> local;
    for (const tb::VertexRecord& v : box.vertices) {
        const Vec3f p = v.local;
        local.push_back((p.x * stretch.x) * turn[0] + (p.y * stretch.y) * turn[1] + (p.z * stretch.z) * turn[2]);
    }
    tbtest::MakeBody(body, centre, local, box.triangles);
    body.edges = CubeEdges();
    body.edgeCount = static_cast<int32_t>(body.edges.size());
    body.groupId = group;
}

const Vec3f kUnturned[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A random rotation from a random unit quaternion.
void RandomTurn(Rng& rng, Vec3f turn[3]) {
    float q[4];
    float n2 = 0;
    do {
        n2 = 0;
        for (float& c : q) {
            c = rng.Uniform(-1, 1);
            n2 += c * c;
        }
    } while (n2 < 0.01f || n2 > 1);
    const float s = 1 / std::sqrt(n2);
    const float w = q[0] * s, x = q[1] * s, y = q[2] * s, z = q[3] * s;
    turn[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    turn[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    turn[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field a call may write, bit for bit.
std::string FirstDifference(const RigitBody& a, const RigitBody& b) {
    if (!SameBytes(a.particles, b.particles)) return "particles";
    if (!SameBytes(a.previous, b.previous)) return "previous";
    if (!SameBytes(a.position, b.position)) return "position";
    if (!SameBytes(a.axisX, b.axisX) || !SameBytes(a.axisY, b.axisY) || !SameBytes(a.axisZ, b.axisZ))
        return "axes";
    if (!SameBytes(a.contactPush, b.contactPush)) return "contactPush";
    if (a.flag != b.flag) return "flag";
    if (a.restFrames != b.restFrames) return "restFrames";
    for (std::size_t i = 0; i < a.vertices.size(); ++i)
        if (!SameBytes(a.vertices[i].world, b.vertices[i].world)) return "vertex " + std::to_string(i);
    return "";
}

// CollidePair(A, B) with the plain loops and with the fast ones, from the
// same bodies; returns the contacts found.
int ExpectSameCall(const RigitBody& a, const RigitBody& b, const std::string& what) {
    RigitBody plainA = a, plainB = b, fastA = a, fastB = b;
    tb::SetReferenceLoops(true);
    const int32_t plain = tb::CollidePair(plainA, plainB);
    tb::SetReferenceLoops(false);
    const int32_t fast = tb::CollidePair(fastA, fastB);
    EXPECT_EQ(plain, fast) << what;
    EXPECT_EQ(FirstDifference(plainA, fastA), "") << what << ": body A";
    EXPECT_EQ(FirstDifference(plainB, fastB), "") << what << ": body B";
    return plain;
}

// Both orders of the pair.
int ExpectSamePair(const RigitBody& a, const RigitBody& b, const std::string& what) {
    return ExpectSameCall(a, b, what + " (A, B)") + ExpectSameCall(b, a, what + " (B, A)");
}

struct EdgeCase {
    const char* name;
    Vec3f centreA;  // B: the unturned cube of half side 5 at the origin
    float halfA;
    bool turnedA;  // a quarter turn about x and an eighth about y
};

class ContactSearchAtTheEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ContactSearchAtTheEdge, FastLoopsGiveThePlainBits) {
    const EdgeCase& c = GetParam();
    const float r = std::sqrt(0.5f);
    const Vec3f turned[3] = {{r, 0, -r}, {0, 1, 0}, {r, 0, r}};
    RigitBody a, b;
    MakeTurnedCube(b, {0, 0, 0}, 5, kUnturned, 1);
    MakeTurnedCube(a, c.centreA, c.halfA, c.turnedA ? turned : kUnturned, 2);
    ExpectSamePair(a, b, c.name);
}

const float kJustApart = std::nextafter(10.0f, 20.0f);
const float kJustInside = std::nextafter(10.0f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Pairs, ContactSearchAtTheEdge,
    ::testing::Values(
        EdgeCase{"faces_touching", {10, 0, 0}, 5, false},
        EdgeCase{"faces_one_ulp_apart", {kJustApart, 0, 0}, 5, false},
        EdgeCase{"faces_one_ulp_inside", {kJustInside, 0, 0}, 5, false},
        EdgeCase{"faces_touching_shifted_half", {10, 2.5f, 2.5f}, 5, false},
        EdgeCase{"edges_touching", {10, 10, 0}, 5, false},
        EdgeCase{"corners_touching", {10, 10, 10}, 5, false},
        EdgeCase{"small_face_on_face", {6, 0.5f, 0.25f}, 1, false},
        EdgeCase{"small_face_in_face_plane", {5, 0.5f, 0.25f}, 1, false},
        EdgeCase{"small_sunk_through_a_corner", {5, 5, 4.5f}, 1, false},
        // Turned by an eighth about y: A's edge along y lies on B's face
        // x = 5 when A's centre is 5 + 5 sqrt 2 away.
        EdgeCase{"turned_edge_on_face", {5 + 5 * std::sqrt(2.0f), 0, 0}, 5, true},
        EdgeCase{"turned_edge_just_inside", {5 + 5 * std::sqrt(2.0f) - 0.001f, 0, 0}, 5, true},
        EdgeCase{"turned_edge_through_edge", {5 + 5 * std::sqrt(2.0f) - 0.5f, 5, 0}, 5, true},
        EdgeCase{"turned_vertex_on_face", {5 + 5 * std::sqrt(2.0f), 7, 0}, 5, true},
        EdgeCase{"same_place", {0, 0, 0}, 5, false},
        EdgeCase{"same_place_turned", {0, 0, 0}, 5, true}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// Why no test of the two bodies' boxes may pass over a pair: a segment
// lying almost in a triangle's plane gets weights that are mostly
// rounding, and a point of the triangle within the segment's ball passes
// the test. This segment and this triangle are 4.6 apart on x, the
// triangle test reports a crossing, and only the segment's ball, which
// reaches the triangle's box, keeps it.
TEST(ContactSearch, CrossingReportedAcrossAGapOnlyTheBallBoundKeeps) {
    const Vec3f p0 = {-0x1.de79b2p-5f, -0x1.386918p+3f, 0x1.c9a0d8p+0f};
    const Vec3f p1 = {-0x1.bf0e4ap+0f, 0x1.553702p+3f, 0x1.ce584cp+0f};
    const Vec3f v0 = {0x1.558f6ep+2f, -0x1.de9a6ap-3f, 0x1.cd4d6cp+0f};
    const Vec3f v1 = {0x1.23bc72p+2f, 0x1.402322p+0f, 0x1.cd7d24p+0f};
    const Vec3f v2 = {0x1.6ab8fcp+2f, 0x1.304974p-2f, 0x1.cd83a8p+0f};
    const float segmentRight = std::fmax(p0.x, p1.x);
    const float triangleLeft = std::fmin(std::fmin(v0.x, v1.x), v2.x);
    EXPECT_GT(triangleLeft - segmentRight, 4.5f);
    Vec3f x;
    ASSERT_TRUE(tb::SegmentCrossesTriangle(p0, p1, v0, v1, v2, &x));
    EXPECT_GE(x.x, triangleLeft);
    tb::PointBox box = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}, 0, true};
    for (const Vec3f v : {v0, v1, v2}) tb::AddToBox(box, v);
    const tb::SegmentBall ball = tb::BallOfSegment(p0, p1, box);
    EXPECT_TRUE(tb::BallMayMeetBox(ball, box));
    EXPECT_TRUE(tb::BallMayMeetTriangle(ball, v0, v1, v2));
}

// A vertex of A exactly on a face of B, its segment from A's position
// ending on the face, and an edge of A lying in the face's plane.
TEST(ContactSearch, VertexExactlyOnAFace) {
    RigitBody b;
    MakeTurnedCube(b, {0, 0, 0}, 5, kUnturned, 1);
    for (float y : {0.0f, 1.25f, 5.0f}) {
        for (float z : {0.0f, -2.5f, 5.0f}) {
            RigitBody a;
            const std::vector<Vec3f> local = {{-3, y, z}, {-3, y + 1, z}, {-3, y, z + 1}};
            tbtest::MakeBody(a, {8, 0, 0}, local, {{{0, 1, 2}}});
            a.edges = {{0, 1}, {1, 2}, {2, 0}};
            a.edgeCount = 3;
            a.groupId = 2;
            ExpectSamePair(a, b, "vertex on the face at y " + std::to_string(y) + ", z " + std::to_string(z));
        }
    }
}

// A stick of A through the sides that B's fins share (from a corner of B
// to its position) and through B's edges: crossings of two fins at one
// point, where the nearer one is taken on a tie.
TEST(ContactSearch, SticksThroughSharedFinSides) {
    RigitBody b;
    MakeTurnedCube(b, {0, 0, 0}, 5, kUnturned, 1);
    const Vec3f directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 0}, {0, 1, 1}, {1, 1, -1}};
    int contacts = 0;
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        for (const Vec3f corner : {Vec3f{5, 5, 5}, Vec3f{-5, 5, -5}, Vec3f{5, -5, 5}}) {
            for (const Vec3f d : directions) {
                const Vec3f through = t * corner;
                RigitBody a;
                const Vec3f lift = {0, 0, 0.5f};  // A's position off the stick
                tbtest::MakeBody(a, through + lift, {-9 * d - lift, 9 * d - lift}, {});
                a.edges = {{0, 1}};
                a.edgeCount = 1;
                a.groupId = 2;
                contacts += ExpectSameCall(a, b, "stick through t " + std::to_string(t));
            }
        }
    }
    EXPECT_GT(contacts, 10);
}

// Random turned cubes and planks of the game's and the stress case's
// size, near the origin and far from it, from deep inside each other to
// just apart: many pairs find contacts, many are passed over by the
// bounds (a plank's box, thinner than its sphere, is tested first).
TEST(ContactSearch, RandomTurnedCubesNearTouching) {
    Rng rng(19);
    int withContacts = 0, without = 0;
    const float halves[] = {10, 1, 0.5f};
    const Vec3f origins[] = {{0, 0, 0}, {3000, 20, -3000}};
    for (int k = 0; k < 4000; ++k) {
        const float h = halves[rng.Next() % 3];
        const Vec3f origin = origins[rng.Next() % 2];
        Vec3f turnA[3], turnB[3];
        RandomTurn(rng, turnA);
        RandomTurn(rng, turnB);
        Vec3f dir = {rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1)};
        dir = dir * (1 / std::sqrt(tb::Dot(dir, dir) + 1e-12f));
        const float distance = h * rng.Uniform(0.5f, 3.6f);
        const Vec3f stretches[] = {{1, 1, 1}, {1, 0.2f, 1}, {3, 0.3f, 0.5f}};
        RigitBody a, b;
        MakeTurnedCube(b, origin, h, turnB, 1, stretches[rng.Next() % 3]);
        MakeTurnedCube(a, origin + distance * dir, h * rng.Uniform(0.5f, 1.5f), turnA, 2,
                       stretches[rng.Next() % 3]);
        const int found = ExpectSamePair(a, b, "random pair " + std::to_string(k));
        if (::testing::Test::HasFailure()) return;
        (found ? withContacts : without) += 1;
    }
    EXPECT_GT(withContacts, 500);
    EXPECT_GT(without, 500);
}

// Coordinates the bounds refuse (huge, non-finite) or at the bottom of
// the floats: the fast loops still give the plain ones' bits, whatever
// the values become.
TEST(ContactSearch, HugeTinyAndNonFiniteCoordinates) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float half;
        Vec3f centreB, offsetA;
        int spoiled;  // a corner of B set to `bad` in its local position
        float bad;
    };
    const Case cases[] = {
        {"huge", 1e17f, {1e18f, 0, 0}, {1.5e17f, 0, 0}, -1, 0},
        {"huge_near_max", 1e37f, {1e38f, 0, 0}, {1.5e37f, 0, 0}, -1, 0},
        {"tiny", 1e-20f, {0, 0, 0}, {1.5e-20f, 0.2e-20f, 0}, -1, 0},
        {"denormal", 1e-39f, {0, 0, 0}, {1.5e-39f, 0, 0}, -1, 0},
        {"infinite_corner", 5, {0, 0, 0}, {8, 1, 0}, 3, inf},
        {"nan_corner", 5, {0, 0, 0}, {8, 1, 0}, 5, nan},
        {"far_out", 5, {3.9e3f, 1e4f, -3.9e3f}, {8, 1, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        RigitBody a, b;
        Vec3f turn[3];
        Rng rng(7);
        RandomTurn(rng, turn);
        MakeTurnedCube(b, c.centreB, c.half, kUnturned, 1);
        MakeTurnedCube(a, c.centreB + c.offsetA, c.half, turn, 2);
        if (c.spoiled >= 0) {
            // Both loops take the world positions from it at the refresh.
            b.vertices[c.spoiled].local.y = c.bad;
            b.refreshedFrameValid = false;
        }
        // Spheres that always overlap, so the phases run.
        a.radius = b.radius = std::fabs(c.half) * 4 + std::fabs(c.offsetA.x);
        ExpectSamePair(a, b, c.name);
    }
}

}  // namespace
