// The joint file: its name beside the model, the entries it yields, and
// the malformed files that must yield nothing unsafe.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "geom/geometry.h"
#include "joints/joint_file.h"
#include "model/add_objects.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using tb::Vec3f;
using tb::world;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One entry as a test writes it. kind doubles as a tag that tells the
// loaded records apart.
struct Entry {
    int32_t kind = 0;
    int32_t a = 0;
    int32_t b = 1;
    Vec3f anchorA = {0, 0, 0};
    Vec3f anchorB = {0, 0, 0};
    float stiffness = 1.0f;
    float restLength = 0.0f;
    uint8_t motor = 0;
    tb::TetraWeights weightsA = {{0.25f, 0.25f, 0.25f, 0.25f}};
    tb::TetraWeights weightsB = {{0.25f, 0.25f, 0.25f, 0.25f}};
};

void Put32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void PutI32(std::string& out, int32_t v) { Put32(out, static_cast<uint32_t>(v)); }
void PutF32(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(out, u);
}

// The 84 bytes of an entry, little-endian, padding and reserved bytes
// filled with junk that must never be read.
std::string EntryBytes(const Entry& e) {
    std::string out;
    PutI32(out, e.kind);
    PutI32(out, e.a);
    PutI32(out, e.b);
    for (float v : {e.anchorA.x, e.anchorA.y, e.anchorA.z, e.anchorB.x, e.anchorB.y, e.anchorB.z})
        PutF32(out, v);
    PutF32(out, e.stiffness);
    PutF32(out, e.restLength);
    out.push_back(static_cast<char>(e.motor));
    out.append("\xAB\xCD\xEF", 3);
    for (float w : e.weightsA.w) PutF32(out, w);
    for (float w : e.weightsB.w) PutF32(out, w);
    out.append("\xFF\xFF\xFF\x7F", 4);
    return out;
}

std::string JoyBytes(int32_t count, const std::vector<Entry>& entries) {
    std::string out;
    PutI32(out, count);
    for (const Entry& e : entries) out += EntryBytes(e);
    return out;
}

std::vector<Entry> Tagged(int n) {
    std::vector<Entry> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)].kind = 100 + i;
    return v;
}

std::vector<int32_t> LoadedKinds() {
    std::vector<int32_t> kinds;
    for (const tb::JointRecord& r : world.joints) kinds.push_back(r.kind);
    return kinds;
}

// ---------------------------------------------------------------------------

TEST(JointFileName, FinalModelExtensionBecomesJoy) {
    struct Case {
        const char* model;
        const char* joint;
    };
    const Case cases[] = {
        {"models/chain.mqo", "models/chain.joy"},
        {"chain.mqo", "chain.joy"},
        {"x.mqo/chain.mqo", "x.mqo/chain.joy"},    // a folder's ".mqo" stays
        {"a.mqo.mqo", "a.mqo.joy"},
        {"C:\\games\\door.mqo", "C:\\games\\door.joy"},
        {".mqo", ".joy"},
        {"x.mqo/", ""},                            // a folder, not a model
        {"models/chain.txt", ""},
        {"models/chain.MQO", ""},                  // compared case-sensitively
        {"models/chain.mqo.bak", ""},
        {"mqo", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tb::JointFileName(c.model), c.joint) << c.model;
}

class JointFile : public tbtest::WorldTest {
protected:
    // Bodies 0..n-1, as if earlier add calls had made them.
    static void AddBoxes(int n) {
        for (int i = 0; i < n; ++i) tbtest::AppendBoxBody({20.0f * static_cast<float>(i), 10, 0}, 2);
    }
    // Writes name.joy with the bytes and loads it for name.mqo.
    static void Load(const std::string& name, const std::string& bytes, int32_t firstId) {
        const std::string joy = tbtest::WriteTempFile(name + ".joy", bytes);
        tb::LoadJointFile((joy.substr(0, joy.size() - 4) + ".mqo").c_str(), firstId);
    }
};

TEST_F(JointFile, EntriesAreAppendedInFileOrderAfterEarlierRecords) {
    AddBoxes(3);
    Entry first;
    first.kind = 1;
    first.a = 0;
    first.b = 1;
    first.anchorA = {1, 2, 3};
    first.anchorB = {-4, 5, -6};
    first.stiffness = 0.5f;
    first.restLength = 2.0f;
    first.motor = 7;
    first.weightsA = {{0.1f, 0.2f, 0.3f, 0.4f}};
    first.weightsB = {{0.4f, 0.3f, 0.2f, 0.1f}};
    Entry second;
    second.kind = 0;
    second.a = 1;
    second.b = 2;
    Load("order/first", JoyBytes(1, {Entry{}}), 0);
    ASSERT_EQ(world.joints.size(), 1u);
    Load("order/two", JoyBytes(2, {first, second}), 0);
    ASSERT_EQ(world.joints.size(), 3u);

    const tb::JointRecord& r = world.joints[1];
    EXPECT_EQ(r.bodyA, tb::FindBody(0));
    EXPECT_EQ(r.bodyB, tb::FindBody(1));
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.anchorA, (Vec3f{1, 2, 3}));
    EXPECT_EQ(r.anchorB, (Vec3f{-4, 5, -6}));  // different bodies: stays local
    // In the file stiffness comes first, in the record rest length.
    EXPECT_EQ(r.stiffness, 0.5f);
    EXPECT_EQ(r.restLength, 2.0f);
    EXPECT_EQ(r.motor, 7);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.weightsA.w[k], first.weightsA.w[k]);
        EXPECT_EQ(r.weightsB.w[k], first.weightsB.w[k]);
    }
    EXPECT_EQ(world.joints[2].bodyA, tb::FindBody(1));
    EXPECT_EQ(world.joints[2].bodyB, tb::FindBody(2));
}

TEST_F(JointFile, IndicesCountFromTheFirstIdOfTheCall) {
    AddBoxes(5);
    Entry e;
    e.a = 0;
    e.b = -1;  // the last body of the call before
    Entry f;
    f.a = 2;
    f.b = 1;
    Load("relative/m", JoyBytes(2, {e, f}), 2);
    ASSERT_EQ(world.joints.size(), 2u);
    EXPECT_EQ(world.joints[0].bodyA, tb::FindBody(2));
    EXPECT_EQ(world.joints[0].bodyB, tb::FindBody(1));
    EXPECT_EQ(world.joints[1].bodyA, tb::FindBody(4));
    EXPECT_EQ(world.joints[1].bodyB, tb::FindBody(3));

    // An index whose sum with the first id leaves the 32-bit range names
    // no body (and must not overflow on the way).
    Entry far;
    far.a = 0;
    far.b = INT32_MAX;
    Entry farBack;
    farBack.a = INT32_MIN;
    farBack.b = 0;
    Load("relative/far", JoyBytes(2, {far, farBack}), 2);
    EXPECT_EQ(world.joints.size(), 2u);
}

TEST_F(JointFile, SameBodyAnchorBecomesTheWorldPointAtLoad) {
    AddBoxes(2);
    tb::RigitBody& body = *tb::FindBody(1);
    Entry e;
    e.a = 1;
    e.b = 1;
    e.anchorA = {0, 2, 0};
    e.anchorB = {0, 2, 0};
    Load("pin/m", JoyBytes(1, {e}), 0);
    ASSERT_EQ(world.joints.size(), 1u);
    const Vec3f pinned = tb::BodyToWorld(body, {0, 2, 0});
    EXPECT_EQ(world.joints[0].anchorB, pinned);
    EXPECT_NEAR(pinned.x, 20.0f, 1e-4f);
    EXPECT_NEAR(pinned.y, 12.0f, 1e-4f);
    EXPECT_EQ(world.joints[0].anchorA, (Vec3f{0, 2, 0}));  // A's anchor stays local
    // Moving the body later does not move the pinned point.
    for (Vec3f& p : body.particles) p += Vec3f{5, 5, 5};
    body.position += Vec3f{5, 5, 5};
    EXPECT_EQ(world.joints[0].anchorB, pinned);
}

// A malformed file yields only the complete, usable entries it holds and
// never reads past the bytes that are there (the ASan build checks that).
struct MalformedCase {
    const char* name;
    std::string bytes;
    std::vector<int32_t> kinds;  // tags of the records expected, in order
};

std::vector<MalformedCase> MalformedCases() {
    std::vector<MalformedCase> cases;
    const std::vector<Entry> two = Tagged(2);
    cases.push_back({"EmptyFile", "", {}});
    cases.push_back({"ShorterThanTheCount", std::string("\x02\x00", 2), {}});
    cases.push_back({"CountZero", JoyBytes(0, two), {}});
    cases.push_back({"CountNegative", JoyBytes(-2, two), {}});
    cases.push_back({"CountMostNegative", JoyBytes(INT32_MIN, two), {}});
    cases.push_back({"CountLargerThanPresent", JoyBytes(1000, two), {100, 101}});
    cases.push_back({"CountBelowPresent", JoyBytes(1, two), {100}});
    {
        std::string bytes = JoyBytes(3, Tagged(3));
        bytes.resize(bytes.size() - 84 + 79);  // the third entry lacks a byte
        cases.push_back({"TruncatedLastEntry", bytes, {100, 101}});
    }
    {
        std::string bytes = JoyBytes(2, two);
        bytes.resize(bytes.size() - 4);  // only the reserved bytes missing
        cases.push_back({"LastEntryWithoutReservedBytes", bytes, {100, 101}});
    }
    {
        std::vector<int32_t> thirty;
        for (int i = 0; i < 30; ++i) thirty.push_back(100 + i);
        std::string exact = JoyBytes(30, Tagged(30));
        exact.resize(2520);
        cases.push_back({"ThirtyEntriesIn2520Bytes", exact, thirty});
        cases.push_back({"CountAboveThirty", JoyBytes(31, Tagged(31)), thirty});
        cases.push_back({"CountAboveThirtyWithFewerPresent", JoyBytes(40, Tagged(3)), {100, 101, 102}});
    }
    struct Spoil {
        const char* name;
        void (*spoil)(Entry&);
    };
    const Spoil spoils[] = {
        {"NaNStiffness", [](Entry& e) { e.stiffness = kNaN; }},
        {"InfiniteRestLength", [](Entry& e) { e.restLength = kInf; }},
        {"NaNAnchorA", [](Entry& e) { e.anchorA.y = kNaN; }},
        {"InfiniteAnchorB", [](Entry& e) { e.anchorB.z = -kInf; }},
        {"NaNWeightA", [](Entry& e) { e.weightsA.w[3] = kNaN; }},
        {"InfiniteWeightB", [](Entry& e) { e.weightsB.w[0] = kInf; }},
        {"HugeAnchor", [](Entry& e) { e.anchorA.x = 3.0e7f; }},
        {"NegativeStiffness", [](Entry& e) { e.stiffness = -0.5f; }},
        {"StiffnessTwo", [](Entry& e) { e.stiffness = 2.0f; }},
        {"StiffnessThree", [](Entry& e) { e.stiffness = 3.0f; }},
        {"UnknownBodyA", [](Entry& e) { e.a = 7; }},
        {"UnknownBodyB", [](Entry& e) { e.b = -1; }},
        // Weights that do not sum to 1 name no point of the body; sets
        // like these turned the corrections of motor pins against their
        // error until the body left float range.
        {"ZeroWeights", [](Entry& e) { e.weightsA = {{0, 0, 0, 0}}; }},
        {"WeightsNotSummingToOne", [](Entry& e) { e.weightsB = {{0.5f, 0.5f, 0.5f, 0.5f}}; }},
        {"WeightsSummingToMinusOne",
         [](Entry& e) { e.weightsA = {{-0.373f, -0.373f, -0.373f, 0.119f}}; }},
        {"TinyWeights", [](Entry& e) { e.weightsB = {{2.3e-13f, 0, 0, 0}}; }},
    };
    for (const Spoil& s : spoils) {
        std::vector<Entry> three = Tagged(3);
        s.spoil(three[1]);
        cases.push_back({s.name, JoyBytes(3, three), {100, 102}});
    }
    // Unusual but finite values a stored file may hold are kept: the solver
    // stays finite with them.
    const Spoil kept[] = {
        {"WeightsOutsideTheTetrahedron", [](Entry& e) { e.weightsB = {{2, -1, 0.5f, -0.5f}}; }},
        {"StiffnessAboveOne", [](Entry& e) { e.stiffness = 1.5f; }},
    };
    for (const Spoil& s : kept) {
        std::vector<Entry> three = Tagged(3);
        s.spoil(three[1]);
        cases.push_back({s.name, JoyBytes(3, three), {100, 101, 102}});
    }
    return cases;
}

class JointFileMalformed : public tbtest::WorldTest,
                           public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(JointFileMalformed, LoadsOnlyCompleteUsableEntries) {
    // Two bodies for indices 0 and 1; the first id is 0.
    for (int i = 0; i < 2; ++i) tbtest::AppendBoxBody({20.0f * static_cast<float>(i), 10, 0}, 2);
    const MalformedCase& c = GetParam();
    // The bytes in a heap block of exactly their size, so a read past the
    // end is caught.
    std::vector<uint8_t> block(c.bytes.begin(), c.bytes.end());
    const std::vector<tb::JoyRecord> parsed = tb::ParseJointBlock(block.data(), block.size());
    EXPECT_LE(parsed.size(), 30u);

    const std::string joy =
        tbtest::WriteTempFile(std::string("malformed/") + c.name + ".joy", c.bytes);
    tb::LoadJointFile((joy.substr(0, joy.size() - 4) + ".mqo").c_str(), 0);
    EXPECT_EQ(LoadedKinds(), c.kinds);
    for (const tb::JointRecord& r : world.joints) {
        EXPECT_NE(r.bodyA, nullptr);
        EXPECT_NE(r.bodyB, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JointFileMalformed, ::testing::ValuesIn(MalformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(JointBlock, NullOrTinyBufferYieldsNothing) {
    EXPECT_TRUE(tb::ParseJointBlock(nullptr, 100).empty());
    const uint8_t three[3] = {1, 0, 0};
    EXPECT_TRUE(tb::ParseJointBlock(three, 3).empty());
}

// ---------------------------------------------------------------------------
// The joint file as the add call finds it.

class JointFileBesideModel : public tbtest::WorldTest {
protected:
    static std::string ModelText() {
        std::string text;
        std::FILE* f = std::fopen(tbtest::SourcePath("samples/models/multi.mqo").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        return text;
    }
    static void Add(const std::string& path, Vec3f p = {0, 40, 0}, Vec3f angles = {0, 0, 0}) {
        tb::AddObjects(path.c_str(), p, angles);
    }
};

TEST_F(JointFileBesideModel, SecondCallNamesItsOwnBodiesAndMinusOneThePrevious) {
    // multi.mqo has three objects: each call adds three bodies.
    const std::string model = tbtest::WriteTempFile("beside/multi.mqo", ModelText());
    Entry own;
    own.kind = 5;
    own.a = 0;
    own.b = 1;
    Entry back;
    back.kind = 6;
    back.a = 0;
    back.b = -1;
    tbtest::WriteTempFile("beside/multi.joy", JoyBytes(2, {own, back}));
    Add(model);
    ASSERT_EQ(world.bodyCount, 3);
    ASSERT_EQ(LoadedKinds(), (std::vector<int32_t>{5}));  // -1 names nothing yet
    Add(model, {0, 40, 80});
    ASSERT_EQ(world.bodyCount, 6);
    ASSERT_EQ(LoadedKinds(), (std::vector<int32_t>{5, 5, 6}));
    EXPECT_EQ(world.joints[1].bodyA, tb::FindBody(3));
    EXPECT_EQ(world.joints[1].bodyB, tb::FindBody(4));
    EXPECT_EQ(world.joints[2].bodyA, tb::FindBody(3));
    EXPECT_EQ(world.joints[2].bodyB, tb::FindBody(2));
}

TEST_F(JointFileBesideModel, SameBodyPinIsTakenAfterTheGroupTurn) {
    const std::string model = tbtest::WriteTempFile("turned/multi.mqo", ModelText());
    Entry pin;
    pin.a = 1;  // the middle cube, at the group's centre
    pin.b = 1;
    pin.anchorB = {5, 0, 0};
    tbtest::WriteTempFile("turned/multi.joy", JoyBytes(1, {pin}));
    Add(model, {0, 40, 0}, {0, 0, 90});
    ASSERT_EQ(world.joints.size(), 1u);
    const tb::RigitBody& middle = *tb::FindBody(1);
    EXPECT_EQ(world.joints[0].anchorB, tb::BodyToWorld(middle, {5, 0, 0}));
    // A quarter turn about z took the cube's x axis onto world y.
    const Vec3f d = world.joints[0].anchorB - middle.position;
    EXPECT_NEAR(std::fabs(d.y), 5.0f, 1e-3f);
    EXPECT_NEAR(d.x, 0.0f, 1e-3f);
}

TEST_F(JointFileBesideModel, OnlyTheFileBesideTheModelsFinalExtensionIsRead) {
    const std::string text = ModelText();
    const std::string good = tbtest::WriteTempFile("names/x.mqo/multi.mqo", text);
    Entry wanted;
    wanted.kind = 5;
    Entry decoy;
    decoy.kind = 9;
    tbtest::WriteTempFile("names/x.mqo/multi.joy", JoyBytes(1, {wanted}));
    // What removing the folder's ".mqo" would have named.
    tbtest::WriteTempFile("names/x/multi.mqo.joy", JoyBytes(1, {decoy}));
    Add(good);
    EXPECT_EQ(LoadedKinds(), (std::vector<int32_t>{5}));
}

TEST_F(JointFileBesideModel, ModelPathWithoutModelExtensionAddsBodiesButNoJoints) {
    const std::string model = tbtest::WriteTempFile("plain/multi.txt", ModelText());
    Entry e;
    tbtest::WriteTempFile("plain/multi.joy", JoyBytes(1, {e}));
    tbtest::WriteTempFile("plain/multi.txt.joy", JoyBytes(1, {e}));
    Add(model);
    EXPECT_EQ(world.bodyCount, 3);
    EXPECT_TRUE(world.joints.empty());
}

TEST_F(JointFileBesideModel, NoJointFileOrAFolderInItsPlaceAddsBodiesButNoJoints) {
    const std::string alone = tbtest::WriteTempFile("alone/multi.mqo", ModelText());
    Add(alone);
    EXPECT_EQ(world.bodyCount, 3);
    EXPECT_TRUE(world.joints.empty());

    const std::string model = tbtest::WriteTempFile("folder/multi.mqo", ModelText());
    std::filesystem::create_directories(tbtest::TempDir() + "/folder/multi.joy");
    Add(model);
    EXPECT_EQ(world.bodyCount, 6);
    EXPECT_TRUE(world.joints.empty());
}

}  // namespace
