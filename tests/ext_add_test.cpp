// The extension adds: a mesh from memory builds the body its one-object
// model file builds, bit for bit; model text in memory adds what the file
// adds; the classic add reports its ids; the last add's diagnostics.
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

using tbtest::WorldTest;

// Without a precision, to_chars writes the shortest decimal that reads back as the same float,
// such as 0.1 for 0.1f. It adds no terminating zero, so the string must end at r.ptr.
std::string Shortest(float v) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The model file holding one object with these points and triangles, the
// numbers written so that the reader reads back exactly the same floats.
std::string ModelText(const std::vector<float>& points, const std::vector<int>& triangles) {
    // Both lists are flat: three floats make a point and three indices make a triangle, so the
    // counts written to the text are a third of the sizes.
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\nObject \"mesh\" {\n";
    text += "\tvertex " + std::to_string(points.size() / 3) + " {\n";
    for (size_t i = 0; i < points.size(); i += 3) {
        text += "\t\t";
        for (int c = 0; c < 3; ++c) {
            const std::string number = Shortest(points[i + static_cast<size_t>(c)]);
            // The reader's own parser must return the same float, or the file and the mesh would
            // start from different points. It is an EXPECT because ASSERT cannot be used in a
            // function that returns a value.
            EXPECT_EQ(tb::ParseReal(number), points[i + static_cast<size_t>(c)]) << number;
            text += number + (c < 2 ? " " : "\n");
        }
    }
    text += "\t}\n\tface " + std::to_string(triangles.size() / 3) + " {\n";
    for (size_t t = 0; t < triangles.size(); t += 3) {
        // The leading 3 is the corner count. The triangle 0, 2, 1 is written as "3 V(0 2 1) M(0)",
        // keeping its corner order.
        text += "\t\t3 V(" + std::to_string(triangles[t]) + " " + std::to_string(triangles[t + 1]) +
                " " + std::to_string(triangles[t + 2]) + ") M(0)\n";
    }
    text += "\t}\n}\nEof\n";
    return text;
}

// Bits are compared, not values: 0.0 and -0.0 differ, and a NaN equals its own copy. An array
// argument is compared whole, because T is then the array type.
template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Overload resolution prefers this version for vectors. The general one would compare the vector
// objects themselves, that is their pointers and not their elements.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every field of the body record, compared by its bits.
void ExpectSameBody(const tb::RigitBody& a, const tb::RigitBody& b) {
// The macro uses the field's name twice, to reach the member and as the failure message, so a
// mismatch says which field differs.
#define TB_SAME(field) EXPECT_TRUE(SameBits(a.field, b.field)) << #field
    TB_SAME(gravity); TB_SAME(damping); TB_SAME(particles); TB_SAME(previous);
    TB_SAME(velocity); TB_SAME(edgeLength); TB_SAME(axisX); TB_SAME(axisY); TB_SAME(axisZ);
    // id and groupId are compared too, so both worlds must have gone through the same adds before
    // the body under test.
    TB_SAME(position); TB_SAME(motion); TB_SAME(restFrames); TB_SAME(id); TB_SAME(groupId);
    TB_SAME(flag); TB_SAME(startPoints); TB_SAME(vertexCount); TB_SAME(edgeCount);
    TB_SAME(triangleCount); TB_SAME(edges); TB_SAME(triangles); TB_SAME(triangleUVs);
    TB_SAME(contactPush); TB_SAME(mass); TB_SAME(friction); TB_SAME(radius);
    TB_SAME(pointCount); TB_SAME(vertexInner); TB_SAME(edgeInner);
#undef TB_SAME
    // The sizes must agree before the loop, which indexes both vectors by the first one's size. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_TRUE(SameBits(a.vertices[i].world, b.vertices[i].world)) << "vertex " << i;
        EXPECT_TRUE(SameBits(a.vertices[i].local, b.vertices[i].local)) << "vertex " << i;
        EXPECT_TRUE(SameBits(a.vertices[i].weights, b.vertices[i].weights)) << "vertex " << i;
    }
}

// A copy of a body's record without its list links.
tb::RigitBody CopyOf(int id) {
    // The record is returned by value because the callers reset the world before they compare. A
    // missing body is reported as a failure and gives an empty record, so no null pointer is
    // followed.
    const tb::RigitBody* body = tb::FindBody(id);
    EXPECT_NE(body, nullptr);
    return body ? *body : tb::RigitBody{};
}

// Points and triangles are flat lists, as the mesh call takes them. The name serves both as the
// test's suffix and as part of the temporary file's name.
struct MeshCase {
    const char* name;
    std::vector<float> points;
    std::vector<int> triangles;
    double at[3];
    double angles[3];
};

std::vector<MeshCase> MeshCases() {
    std::vector<MeshCase> cases;
    // A cube off its centre, with coordinates no decimal writes exactly.
    std::vector<float> cube;
    // Each bit of k picks one coordinate: bit 0 picks x, bit 1 y and bit 2 z. Corner 5, binary
    // 101, is (7.3, 0.7, 4.45).
    for (int k = 0; k < 8; ++k) {
        cube.push_back((k & 1) ? 7.3f : -2.9f);
        cube.push_back((k & 2) ? 13.1f : 0.7f);
        cube.push_back((k & 4) ? 4.45f : -6.2f);
    }
    // Twelve triangles, two for each side; the first two cover the side with corners 0 to 3. The
    // plank reuses the list, since its corners are numbered so that the same index groups form its
    // sides.
    const std::vector<int> cubeFaces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    // The same cube is added twice, once moved and turned and once with neither, so a failure in
    // only the first points to the placement and not to the mesh.
    cases.push_back({"cube", cube, cubeFaces, {10, 30, -5}, {15, 40, -70}});
    cases.push_back({"cube_unturned", cube, cubeFaces, {0, 0, 0}, {0, 0, 0}});
    // A tetrahedron: every edge sharp.
    cases.push_back({"tetrahedron",
                     {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10},
                     {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3},
                     {-100, 5, 200},
                     {0, 90, 0}});
    // A flat plank with a coplanar pair (one smooth edge) and a stray point
    // that no triangle uses.
    cases.push_back({"plank_with_stray_point",
                     {-20, 0, -5, 20, 0, -5, -20, 0, 5, 20, 0, 5, -20, 1, -5, 20, 1, -5, -20, 1, 5,
                      20, 1, 5, 0, 0.5f, 0},
                     cubeFaces,
                     {0, 1, 0},
                     {0, 0, 33.3}});
    return cases;
}

class MeshAddTest : public WorldTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(MeshAddTest, BuildsTheBodyOfTheEquivalentModelFileBitForBit) {
    const MeshCase& c = GetParam();
    const std::string path =
        tbtest::WriteTempFile(std::string("ext_mesh_") + c.name + ".mqo", ModelText(c.points, c.triangles));
    // A body before the add, so ids and groups do not start at 0.
    tbtest::AddSample("cube2.mqo", {0, 50, 0});
    // First pass: the body is built through the model file, and its record is kept as the
    // reference for the second pass.
    TB_AddRigitObject(path.c_str(), c.at[0], c.at[1], c.at[2], c.angles[0], c.angles[1],
                      c.angles[2]);
    // This must hold before body 1 is copied; the sample has id 0 and the new body has id 1.
    ASSERT_EQ(TB_GetRigitNum(), 2);
    const tb::RigitBody fromFile = CopyOf(1);

    // The world is rebuilt with the same sample first, so that the id and group of the second body
    // match those of the first pass.
    tb::ResetWorld();
    tbtest::AddSample("cube2.mqo", {0, 50, 0});
    // The start value is no possible result, so the check for 1 proves that the call wrote the id.
    int id = -7;
    ASSERT_EQ(TBX_AddRigitMesh(c.points.data(), static_cast<int>(c.points.size() / 3),
                               c.triangles.data(), static_cast<int>(c.triangles.size() / 3),
                               c.at[0], c.at[1], c.at[2], c.angles[0], c.angles[1], c.angles[2],
                               &id),
              TBX_OK);
    EXPECT_EQ(id, 1);
    // A successful add leaves an empty string here, not a null pointer.
    EXPECT_STREQ(TBX_GetLastError(), "");
    ExpectSameBody(fromFile, CopyOf(1));
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshAddTest, ::testing::ValuesIn(MeshCases()),
                         [](const ::testing::TestParamInfo<MeshCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so a new case must keep to them; they must also be unique.
                             return std::string(info.param.name);
                         });

// A mesh the add must turn down after its arguments have passed, which gives TBX_ERROR_REJECTED
// and not TBX_ERROR_ARGUMENT.
struct RejectedMesh {
    const char* name;
    std::vector<float> points;
    std::vector<int> triangles;
    const char* reason;  // part of the diagnostic
};

TEST_F(WorldTest, MeshThatCannotBeABodyIsRejectedWithItsReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Points are numbered from 0 in the messages: the NaN sits in the second triple and is
    // reported as point 1, and the far value in the third as point 2. With three points, the valid
    // corner indices are 0 to 2, so 3 is the first one past the end.
    const std::vector<RejectedMesh> cases = {
        {"index_past_the_points", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}, "corner index 3"},
        {"negative_index", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, -1, 2}, "corner index -1"},
        {"not_a_number", {0, 0, 0, nan, 0, 0, 0, 1, 0}, {0, 1, 2}, "point 1"},
        {"all_points_coincide", {2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 2}, "radius 0"},
        {"point_far_out", {0, 0, 0, 1, 0, 0, 0, -7e18f, 0}, {0, 1, 2}, "point 2 lies farther"},
    };
    for (const RejectedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one world, so each compares with the count just before its own add.
        const int before = TB_GetRigitNum();
        int id = 5;
        EXPECT_EQ(TBX_AddRigitMesh(c.points.data(), static_cast<int>(c.points.size() / 3),
                                   c.triangles.data(), static_cast<int>(c.triangles.size() / 3), 0,
                                   10, 0, 0, 0, 0, &id),
                  TBX_ERROR_REJECTED);
        // The id is overwritten even on failure, so a caller cannot mistake an old value for a new
        // body.
        EXPECT_EQ(id, -1);
        EXPECT_EQ(TB_GetRigitNum(), before);
        // The text is copied because the next add in the loop replaces the last error.
        const std::string error = TBX_GetLastError();
        EXPECT_EQ(error.rfind("object 0, line 0: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.back(), '\n');
    }
}

TEST_F(WorldTest, MeshAddWithBadArgumentsChangesNothing) {
    // This triangle is valid. Each call below spoils one argument of it, so the refusal can only
    // be due to that one.
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int triangles[3] = {0, 1, 2};
    const double inf = std::numeric_limits<double>::infinity();
    int id = 5;
    // The mesh add must not use up a group number when it refuses its arguments, unlike the path
    // add, which advances the counter for a placement that is not finite.
    const int group = tb::world.groupCounter;
    EXPECT_EQ(TBX_AddRigitMesh(nullptr, 3, triangles, 1, 0, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, nullptr, 1, 0, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddRigitMesh(points, 0, triangles, 1, 0, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, triangles, -1, 0, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, triangles, 1, inf, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    // Far beyond the walls the body's arithmetic would overflow.
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, triangles, 1, 0, 0, 2e6, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    // Counts beyond the largest mesh are refused before anything is read.
    EXPECT_EQ(TBX_AddRigitMesh(points, 10001, triangles, 1, 0, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    // The arrays hold only three points and one triangle, so reading by the claimed count would
    // run past their end.
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, triangles, 20001, 0, 0, 0, 0, 0, 0, &id), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, triangles, 1, 0, 0, 0, 0, std::nan(""), 0, &id),
              TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TB_GetRigitNum(), 0);
    EXPECT_EQ(tb::world.groupCounter, group);
    // firstId is optional.
    EXPECT_EQ(TBX_AddRigitMesh(points, 3, triangles, 1, 0, 10, 0, 0, 0, 0, nullptr), TBX_OK);
    // The same points and triangle do make a body once nothing is spoiled, which confirms the
    // refusals above.
    EXPECT_EQ(TB_GetRigitNum(), 1);
}

// Binary mode keeps every byte as it is, line ends and zero bytes included. A file that cannot be
// opened gives an empty string, which the chain test checks for before going on.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The particles of every body, in list order, as raw bits.
std::vector<tb::Vec3f> AllParticles() {
    // Each body adds its particles in turn, so two results match only if the bodies also stand in
    // the same order.
    std::vector<tb::Vec3f> out;
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next) {
        for (const tb::Vec3f& p : n->body.particles) out.push_back(p);
    }
    return out;
}

TEST_F(WorldTest, TextInMemoryAddsWhatTheFileAddsJointsIncluded) {
    const std::string model = tbtest::SourcePath("samples/models/chain.mqo");
    const std::string text = ReadAll(model);
    const std::string joints = ReadAll(tbtest::SourcePath("samples/models/chain.joy"));
    // Empty input would let a missing sample file pass for a difference between the two adds.
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(joints.empty());

    // This body takes id 0, so the chain's first id must be reported as 1 and not merely left at
    // 0.
    tbtest::AddSample("cube10.mqo", {0, 5, 0});
    int first = -5, count = -5;
    // Only the model's path is passed, so the joints have to be found by way of it; the text call
    // below gets them as a second buffer.
    ASSERT_EQ(TBX_AddRigitObjectEx(model.c_str(), 3, 60, -2, 10, 20, 30, &first, &count), TBX_OK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 4);
    const size_t jointCount = tb::world.joints.size();
    // Without joints in the first world, the equal counts further down would prove nothing about
    // them.
    ASSERT_GT(jointCount, 0u);
    // The particles are kept for each of the 150 steps, not just the last. A tiny difference in a
    // body or joint has time to grow, and a failure names the first step that differs.
    std::vector<std::vector<tb::Vec3f>> fromFile;
    for (int s = 0; s < 150; ++s) {
        TB_Oparation();
        fromFile.push_back(AllParticles());
    }

    // The second run must repeat the first from the start: same sample, same placement and angles.
    // Only the source of the model may differ.
    tb::ResetWorld();
    tbtest::AddSample("cube10.mqo", {0, 5, 0});
    // Both are set back so that the values from the first add cannot pass for results of the
    // second.
    first = count = -5;
    // Both buffers go in with their lengths in bytes. The joint data is binary and may contain
    // zero bytes, so its end cannot be found by looking for one.
    ASSERT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 3, 60, -2, 10, 20,
                                     30, &first, &count, joints.data(),
                                     static_cast<int>(joints.size())),
              TBX_OK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(tb::world.joints.size(), jointCount);
    for (int s = 0; s < 150; ++s) {
        TB_Oparation();
        const std::vector<tb::Vec3f> now = AllParticles();
        // The sizes are checked first because memcmp reads as many elements from the stored step
        // as the current one has.
        ASSERT_EQ(now.size(), fromFile[static_cast<size_t>(s)].size());
        ASSERT_EQ(std::memcmp(now.data(), fromFile[static_cast<size_t>(s)].data(),
                              now.size() * sizeof(tb::Vec3f)),
                  0)
            << "step " << s;
    }
}

TEST_F(WorldTest, TextWithoutJointDataAddsNoJoints) {
    const std::string text = ReadAll(tbtest::SourcePath("samples/models/chain.mqo"));
    int first = -5, count = -5;
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 0, 40, 0, 0, 0, 0,
                                     &first, &count, nullptr, 0),
              TBX_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 4);
    // The model is the one that gets joints in the test before, so their absence here is due to
    // the missing joint data.
    EXPECT_TRUE(tb::world.joints.empty());
    // Joint data that holds no entries is no joint either.
    const char noJoints[4] = {0, 0, 0, 0};
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 0, 80, 0, 0, 0, 0,
                                     nullptr, nullptr, noJoints, 4),
              TBX_OK);
    EXPECT_TRUE(tb::world.joints.empty());
    // Both adds made their four bodies; leaving out the joints does not cost any.
    EXPECT_EQ(TB_GetRigitNum(), 8);
}

TEST_F(WorldTest, TextAddWithBadArgumentsChangesNothing) {
    const std::string text = ReadAll(tbtest::SourcePath("samples/models/cube2.mqo"));
    // As with the mesh add, a refused argument must leave the group counter alone.
    const int group = tb::world.groupCounter;
    int first = 5, count = 5;
    EXPECT_EQ(TBX_AddRigitObjectText(nullptr, 10, 0, 0, 0, 0, 0, 0, &first, &count, nullptr, 0),
              TBX_ERROR_ARGUMENT);
    // On failure the outputs are overwritten with -1 for the first id and 0 for the count, never
    // left at the caller's 5.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), -1, 0, 0, 0, 0, 0, 0, &first, &count, nullptr, 0),
              TBX_ERROR_ARGUMENT);
    // The text is valid here; a negative length for the joint data alone is enough to refuse the
    // whole add.
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 0, 0, 0, 0, 0, 0,
                                     &first, &count, "x", -4),
              TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()),
                                     std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0,
                                     &first, &count, nullptr, 0),
              TBX_ERROR_ARGUMENT);
    // The value is finite, so a check for NaN and infinity alone would let it through; the
    // placement must also be within range.
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 0, 0, -1.9e28, 0,
                                     0, 0, &first, &count, nullptr, 0),
              TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TB_GetRigitNum(), 0);
    EXPECT_EQ(tb::world.groupCounter, group);
    // The length counts: a text cut short of its object holds none.
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), 20, 0, 0, 0, 0, 0, 0, &first, &count, nullptr, 0),
              TBX_ERROR_NO_MODEL);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    // Not an error of an object: the reader's warning says why.
    EXPECT_STREQ(TBX_GetLastError(), "");
    // The return code only says that there is no model. A caller who wants the reason has to read
    // the warnings as well as the errors.
    EXPECT_NE(std::string(TBX_GetLastWarnings()).find("holds no object"), std::string::npos);
}

TEST_F(WorldTest, ExtendedAddReportsTheIdsTheClassicAddMakes) {
    const std::string cube = tbtest::SourcePath("samples/models/cube2.mqo");
    const std::string multi = tbtest::SourcePath("samples/models/multi.mqo");
    int first = -5, count = -5;
    ASSERT_EQ(TBX_AddRigitObjectEx(cube.c_str(), 0, 10, 0, 0, 0, 0, &first, &count), TBX_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(TBX_AddRigitObjectEx(multi.c_str(), 0, 30, 0, 0, 0, 0, &first, &count), TBX_OK);
    // The cube took id 0, so the ids of the second model start at 1 and its count is all bodies
    // but that one.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, TB_GetRigitNum() - 1);
    // After a deletion ids go on from the last one, and Ex says so.
    TB_SetRigitFlag(0, 4);
    TB_Delete();
    ASSERT_EQ(TBX_AddRigitObjectEx(cube.c_str(), 0, 60, 0, 0, 0, 0, &first, &count), TBX_OK);
    EXPECT_EQ(count, 1);
    // A new body goes to the end of the list, so the tail is the one just added.
    EXPECT_EQ(tb::world.tail->body.id, first);

    // The same bodies as the classic add: compare with a world built so.
    const tb::RigitBody viaEx = tb::world.tail->body;
    tb::ResetWorld();
    // The whole history is replayed, deletion included, because the id and group of the last body
    // depend on every add before it.
    TB_AddRigitObject(cube.c_str(), 0, 10, 0, 0, 0, 0);
    TB_AddRigitObject(multi.c_str(), 0, 30, 0, 0, 0, 0);
    TB_SetRigitFlag(0, 4);
    TB_Delete();
    TB_AddRigitObject(cube.c_str(), 0, 60, 0, 0, 0, 0);
    ExpectSameBody(viaEx, tb::world.tail->body);
}

TEST_F(WorldTest, ExtendedAddOfNothingSaysWhy) {
    int first = 5, count = 5;
    const int group = tb::world.groupCounter;
    EXPECT_EQ(TBX_AddRigitObjectEx("no/such/model.mqo", 0, 0, 0, 0, 0, 0, &first, &count),
              TBX_ERROR_NO_MODEL);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    // A file that cannot be read still uses up one group number, though no body comes of it.
    EXPECT_EQ(tb::world.groupCounter, group + 1);  // as the classic add
    EXPECT_NE(std::string(TBX_GetLastError()).find("cannot read the model file"),
              std::string::npos);
    // NULL path and non-finite placement: the classic add's outcome (no
    // body; only the placement advances the group counter), reported as a
    // bad argument.
    EXPECT_EQ(TBX_AddRigitObjectEx(nullptr, 0, 0, 0, 0, 0, 0, &first, &count), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_AddRigitObjectEx(tbtest::SourcePath("samples/models/cube2.mqo").c_str(),
                                   std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 0, &first,
                                   &count),
              TBX_ERROR_ARGUMENT);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(TB_GetRigitNum(), 0);
    // The sum over the three failed calls: one for the unreadable file, none for the null path and
    // one for the infinite placement.
    EXPECT_EQ(tb::world.groupCounter, group + 2);
    // Out-pointers are optional.
    EXPECT_EQ(TBX_AddRigitObjectEx(tbtest::SourcePath("samples/models/cube2.mqo").c_str(), 0, 5, 0,
                                   0, 0, 0, nullptr, nullptr),
              TBX_OK);
    EXPECT_EQ(TB_GetRigitNum(), 1);
}

TEST_F(WorldTest, LastErrorListsEachRejectedObjectUntilTheNextAdd) {
    // Object 1 names a point it does not have; objects 0 and 2 are fine.
    const std::string good = "\tvertex 3 {\n\t\t0 0 0\n\t\t10 0 0\n\t\t0 10 0\n\t}\n"
                             "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
    // The same triangle except for its last corner: index 9, where three points allow only 0 to 2.
    const std::string bad = "\tvertex 3 {\n\t\t0 0 0\n\t\t10 0 0\n\t\t0 10 0\n\t}\n"
                            "\tface 1 {\n\t\t3 V(0 1 9)\n\t}\n}\n";
    // Objects are numbered from 0 in file order, rejected ones included. The second and third, b
    // and c, use the bad piece, so the messages name objects 1 and 2.
    const std::string text = "Object \"a\" {\n" + good + "Object \"b\" {\n" + bad +
                             "Object \"c\" {\n" + bad + "Object \"d\" {\n" + good;
    const std::string path = tbtest::WriteTempFile("ext_rejects.mqo", text);
    EXPECT_STREQ(TBX_GetLastError(), "");  // no add yet
    int first = 5, count = 5;
    // The call reports a rejection although two bodies were added. The code alone does not tell a
    // caller that nothing came in; the count does.
    EXPECT_EQ(TBX_AddRigitObjectEx(path.c_str(), 0, 10, 0, 0, 0, 0, &first, &count),
              TBX_ERROR_REJECTED);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 2);
    // The pointer itself is kept, not a copy, because the check after the simulation step compares
    // addresses.
    const char* error = TBX_GetLastError();
    EXPECT_EQ(std::string(error),
              "object 1, line 18: face corner index 9 is outside 0 ... 2\n"
              "object 2, line 28: face corner index 9 is outside 0 ... 2\n");
    // The same text, the same buffer, until the next add.
    TB_Oparation();
    // Two char pointers are compared here, so this holds only if the buffer has not moved; equal
    // text elsewhere would fail.
    EXPECT_EQ(TBX_GetLastError(), error);
    // The classic add sets it too; a clean add empties it.
    TB_AddRigitObject(path.c_str(), 0, 40, 0, 0, 0, 0);
    EXPECT_NE(std::string(TBX_GetLastError()).find("object 2, line 28"), std::string::npos);
    TB_AddRigitObject(tbtest::SourcePath("samples/models/cube2.mqo").c_str(), 0, 60, 0, 0, 0, 0);
    EXPECT_STREQ(TBX_GetLastError(), "");
}

}  // namespace

namespace {

TEST_F(WorldTest, WarningsAreApartFromErrors) {
    // A vertex number that is not decimal is read as 0 with a warning; the
    // object still becomes a body.
    const std::string text = "Object \"w\" {\n\tvertex 3 {\n\t\tnan 0 0\n\t\t10 0 0\n\t\t0 10 0\n"
                             "\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
    int first = -5, count = -5;
    EXPECT_EQ(TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 0, 10, 0, 0, 0, 0,
                                     &first, &count, nullptr, 0),
              TBX_OK);
    // The zero read in place of "nan" gives the points (0, 0, 0), (10, 0, 0) and (0, 10, 0), a
    // proper triangle, so the body is built.
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(TBX_GetLastError(), "");
    const std::string warnings = TBX_GetLastWarnings();
    // The check is for the start of the text only, so the wording after the quoted number may
    // change without breaking the test.
    EXPECT_EQ(warnings.rfind("object 0, line 3: vertex 0 has the number \"nan\"", 0), 0u) << warnings;
    EXPECT_EQ(warnings.back(), '\n');
    // The next clean add empties both.
    tbtest::AddSample("cube2.mqo", {0, 40, 0});
    // The warnings were filled just before, so this shows them being replaced by each add and not
    // gathered up over several.
    EXPECT_STREQ(TBX_GetLastWarnings(), "");
    EXPECT_STREQ(TBX_GetLastError(), "");
}

}  // namespace
