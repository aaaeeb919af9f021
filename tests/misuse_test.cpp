// A host that misuses the library: ids no body has, bodies freed while
// the player, the hand or joints still name them, NULL pointers, and model
// paths that cannot be read (a directory, a read error, memory running
// out), in the orders a host might use. Only the exported functions are
// called. Every case must run clean under the sanitizers and leave the
// world usable.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

#if defined(__SANITIZE_ADDRESS__)
#define TB_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(_WIN32) || defined(TB_TEST_UNDER_ASAN)
#define TB_TEST_FAILING_NEW 0
#else
#define TB_TEST_FAILING_NEW 1
#endif

#if TB_TEST_FAILING_NEW
// Memory that runs out on demand: once the countdown reaches zero every
// allocation fails until the test disarms it. (Not under AddressSanitizer,
// which brings its own operator new.)
namespace {
std::atomic<long> allocationsLeft{-1};  // -1: never fail
std::atomic<long> allocationsMade{0};
}  // namespace

void* operator new(std::size_t size) {
    allocationsMade.fetch_add(1);
    long left = allocationsLeft.load();
    if (left == 0) throw std::bad_alloc();
    if (left > 0) allocationsLeft.store(left - 1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The standard operator delete frees with std::free, which fits; a tool
// that replaces operator new (Valgrind) replaces it together with delete.
#endif

namespace {

std::string Model(const char* name) {
    return tbtest::SourcePath(std::string("samples/models/") + name);
}

void Add(const std::string& path, double x, double y, double z) {
    TB_AddRigitObject(path.c_str(), x, y, z, 0, 0, 0);
}

void Step(int steps) {
    for (int i = 0; i < steps; ++i) TB_Oparation();
}

struct Stat {
    TB_Vec3d pos;
    TB_Vec3d up;
    int rest;
};

Stat StatOf(int id) {
    Stat s{{7, 7, 7}, {7, 7, 7}, 7};
    TB_GetRigitStat(id, &s.pos, &s.up, &s.rest);
    return s;
}

bool Finite(const TB_Vec3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct Hand {
    int id;
    double distance;
};

Hand ReadHand() {
    Hand h{7, 7.0};
    TB_GetRigitHand(&h.id, &h.distance);
    return h;
}

void SetHand(double x, double y, double z, int mode) {
    const TB_Vec3d origin{x, y, z};
    TB_SetRigitHand(&origin, 0, 0, 0, 0, mode, 1, 0);  // yaw 0, pitch 0: looks along -x
}

// A cube at height 20 and a hand 60 units along +x looking at it: one
// release step sets the hand's reach, the next step picks the cube.
void PickCubeAt(double x, double z) {
    SetHand(x + 60, 20, z, 0);
    TB_Oparation();
    SetHand(x + 60, 20, z, 1);
    TB_Oparation();
}

// Positions of the bodies with these ids, for comparing two runs.
std::vector<double> Positions(const std::vector<int>& ids) {
    std::vector<double> out;
    for (int id : ids) {
        const Stat s = StatOf(id);
        out.insert(out.end(), {s.pos.x, s.pos.y, s.pos.z, s.up.x, s.up.y, s.up.z});
    }
    return out;
}

// Every export that takes an id, with an id that no live body has: no
// effect and zero results. (TB_SetRigitPlayer with such an id sets no
// player, which the callers allow for.)
void CallEveryIdExport(int id) {
    EXPECT_EQ(TB_GetRigitTnum(id), 0) << "id " << id;
    const Stat s = StatOf(id);
    EXPECT_TRUE(s.pos.x == 0 && s.pos.y == 0 && s.pos.z == 0) << "id " << id;
    EXPECT_TRUE(s.up.x == 0 && s.up.y == 0 && s.up.z == 0) << "id " << id;
    EXPECT_EQ(s.rest, 0) << "id " << id;
    const TB_Vec3d camera{0, 50, 300};
    EXPECT_EQ(TB_CheckCulling(id, &camera, 90, 0), 0) << "id " << id;
    // No triangles to draw: whatever address comes back, its first vertex
    // is not rewritten.
    TB_DrawVertex* before = TB_GetRigitPoly(id);
    TB_DrawVertex saved{};
    if (before) std::memcpy(&saved, before, sizeof saved);
    TB_DrawVertex* after = TB_GetRigitPoly(id);
    EXPECT_EQ(before, after);
    if (after) EXPECT_EQ(std::memcmp(&saved, after, sizeof saved), 0);
    TB_SetRigit_m_and_f(id, 1000.0, 1.0);
    TB_SetRigitGraDam(id, 5.0, 0.0);
    TB_SetRigitFlag(id, 4);
    const TB_Vec3d kick{100, 100, 100};
    TB_SetRigitAddSpd(id, &kick);
    TB_SetRigitPlayer(id);
}

// The world still works: a fresh cube falls, lands on the floor and
// reports sound numbers.
void ExpectWorldUsable() {
    TB_Clear();
    Add(Model("cube10.mqo"), 0, 20, 0);
    ASSERT_EQ(TB_GetRigitNum(), 1);
    EXPECT_EQ(TB_GetRigitTnum(0), 12);
    Step(300);
    const Stat s = StatOf(0);
    ASSERT_TRUE(Finite(s.pos) && Finite(s.up));
    EXPECT_NEAR(s.pos.y, 5.1, 0.5);
    EXPECT_GT(s.up.y, 0.99);
    const TB_DrawVertex* v = TB_GetRigitPoly(0);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 36; ++i) {
        EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].z));
    }
    TB_Clear();
    EXPECT_EQ(TB_GetRigitNum(), 0);
}

// Every live body's numbers are finite.
void ExpectLiveBodiesFinite(const std::vector<int>& ids) {
    for (int id : ids) {
        const Stat s = StatOf(id);
        EXPECT_TRUE(Finite(s.pos) && Finite(s.up)) << "id " << id;
    }
}

class Misuse : public tbtest::WorldTest {
protected:
    void TearDown() override {
        ExpectWorldUsable();
        tbtest::WorldTest::TearDown();
    }
};

// --- Ids that no live body has --------------------------------------------

// A scene of four bodies, body 1 deleted: live ids 0, 2, 3.
std::vector<double> RunScene(const std::function<void()>& everyStep) {
    TB_Clear();
    Add(Model("multi.mqo"), 0, 30, 0);
    Add(Model("cube10.mqo"), 0, 60, 0);
    TB_SetRigitFlag(1, 4);
    TB_Delete();
    for (int i = 0; i < 40; ++i) {
        everyStep();
        TB_Oparation();
    }
    return Positions({0, 2, 3});
}

class MisuseUnknownId : public Misuse, public ::testing::WithParamInterface<int> {};

TEST_P(MisuseUnknownId, EveryIdExportDoesNothingAndReportsZero) {
    const std::vector<double> clean = RunScene([] {});
    const int id = GetParam();
    const std::vector<double> misused = RunScene([id] { CallEveryIdExport(id); });
    EXPECT_EQ(TB_GetRigitNum(), 3);
    EXPECT_EQ(misused, clean);
}

// Negative, deleted, one past the last id, far too large.
INSTANTIATE_TEST_SUITE_P(Ids, MisuseUnknownId, ::testing::Values(-1, INT_MIN, 1, 4, 5000, INT_MAX));

// --- Freed bodies still named by the player, the hand or joints -----------

// Three cubes joined 0-1 (a motor rod) and 1-2 (a plain rod) through their
// centres, and body 2 held by a rope to where its centre was at load.
std::string JointedModel() {
    struct Entry {
        int32_t kind, a, b;
        float anchorA[3], anchorB[3];
        float stiffness, restLength;
        uint8_t motor;
    };
    const Entry entries[] = {{0, 0, 1, {0, 0, 0}, {0, 0, 0}, 0.5f, 20.0f, 1},
                             {0, 1, 2, {0, 0, 0}, {0, 0, 0}, 0.5f, 20.0f, 0},
                             {1, 2, 2, {0, 0, 0}, {0, 0, 0}, 0.5f, 0.0f, 0}};
    const int32_t count = 3;
    std::string joy(4 + 84 * count, '\0');
    std::memcpy(&joy[0], &count, 4);
    for (int i = 0; i < count; ++i) {
        char* e = &joy[4 + 84 * i];
        const Entry& en = entries[i];
        std::memcpy(e + 0, &en.kind, 4);
        std::memcpy(e + 4, &en.a, 4);
        std::memcpy(e + 8, &en.b, 4);
        std::memcpy(e + 12, en.anchorA, 12);
        std::memcpy(e + 24, en.anchorB, 12);
        std::memcpy(e + 36, &en.stiffness, 4);
        std::memcpy(e + 40, &en.restLength, 4);
        e[44] = static_cast<char>(en.motor);
        const float centre[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        std::memcpy(e + 48, centre, 16);
        std::memcpy(e + 64, centre, 16);
    }
    tbtest::WriteTempFile("misuse/jointed.joy", joy);
    std::string text;
    {
        std::FILE* f = std::fopen(Model("multi.mqo").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (f) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
    }
    return tbtest::WriteTempFile("misuse/jointed.mqo", text);
}

struct HostOrder {
    const char* name;
    // Builds a scene, frees bodies that are still named, and steps on.
    std::function<void()> play;
    std::vector<int> liveIds;   // ids that must still name bodies
    std::vector<int> goneIds;   // ids that must name nothing
};

void PrintTo(const HostOrder& c, std::ostream* os) { *os << c.name; }

class MisuseOrder : public Misuse, public ::testing::WithParamInterface<HostOrder> {};

TEST_P(MisuseOrder, FreedBodiesAreNeverReached) {
    const HostOrder& c = GetParam();
    c.play();
    EXPECT_EQ(TB_GetRigitNum(), static_cast<int>(c.liveIds.size()));
    for (int id : c.liveIds) EXPECT_EQ(TB_GetRigitTnum(id), 12) << "id " << id;
    ExpectLiveBodiesFinite(c.liveIds);
    for (int id : c.goneIds) CallEveryIdExport(id);
    Step(10);
    ExpectLiveBodiesFinite(c.liveIds);
    // Nothing that was freed is held.
    const Hand h = ReadHand();
    if (h.id != -1) {
        EXPECT_NE(std::find(c.liveIds.begin(), c.liveIds.end(), h.id), c.liveIds.end());
    } else {
        EXPECT_EQ(h.distance, 0.0);
    }
}

const HostOrder kOrders[] = {
    {"SetPlayerDeleteItStep",
     [] {
         Add(Model("multi.mqo"), 0, 30, 0);
         TB_SetRigitPlayer(1);
         Step(5);
         TB_SetRigitFlag(1, 4);
         TB_Delete();
         Step(20);
     },
     {0, 2},
     {1}},
    {"SetPlayerClearStepSetOldId",
     [] {
         Add(Model("multi.mqo"), 0, 30, 0);
         TB_SetRigitPlayer(2);
         Step(5);
         TB_Clear();
         Step(5);
         TB_SetRigitPlayer(2);
         Add(Model("cube10.mqo"), 0, 40, 0);
         Step(20);
     },
     {0},
     {1, 2}},
    {"PickClearStepReadHand",
     [] {
         Add(Model("cube10.mqo"), 0, 20, 0);
         PickCubeAt(0, 0);
         const Hand picked = ReadHand();
         EXPECT_EQ(picked.id, 0);
         EXPECT_GT(picked.distance, 40.0);
         TB_Clear();
         SetHand(60, 20, 0, 2);  // the host still holds
         Step(5);
         const Hand h = ReadHand();
         EXPECT_EQ(h.id, -1);
         EXPECT_EQ(h.distance, 0.0);
     },
     {},
     {0}},
    {"PickDeleteHeldHoldOn",
     [] {
         Add(Model("cube10.mqo"), 0, 20, 0);
         Add(Model("cube10.mqo"), 0, 20, 40);
         PickCubeAt(0, 0);
         EXPECT_EQ(ReadHand().id, 0);
         TB_SetRigitFlag(0, 4);
         TB_Delete();
         SetHand(60, 20, 0, 2);
         Step(5);
         const Hand h = ReadHand();
         EXPECT_EQ(h.id, -1);
         EXPECT_EQ(h.distance, 0.0);
         // A new body takes no freed id and is not held.
         Add(Model("cube10.mqo"), 0, 20, 0);
         Step(5);
         EXPECT_EQ(ReadHand().id, -1);
     },
     {1, 2},
     {0}},
    {"PickDragDeleteRepick",
     [] {
         Add(Model("cube10.mqo"), 0, 20, 0);
         TB_SetRigitFlag(0, 3);  // drag by the picked point
         PickCubeAt(0, 0);
         SetHand(60, 20, 0, 2);
         Step(3);
         TB_SetRigitFlag(0, 4);
         TB_Delete();
         Step(3);
         Add(Model("cube10.mqo"), 0, 20, 0);
         PickCubeAt(0, 0);
         EXPECT_EQ(ReadHand().id, 0);
         SetHand(60, 20, 0, 0);
         Step(1);
     },
     {0},
     {1}},
    {"JointedBodyDeletedStep",
     [] {
         Add(JointedModel(), 0, 30, 0);
         Step(5);
         TB_SetRigitFlag(1, 4);  // named by both rods
         TB_Delete();
         Step(20);
         TB_SetRigitFlag(2, 4);  // the pinned body
         TB_Delete();
         Step(20);
     },
     {0},
     {1, 2}},
    {"EverythingNamedThenRigitEnd",
     [] {
         Add(JointedModel(), 0, 30, 0);
         Add(Model("cube10.mqo"), 0, 20, 60);
         TB_SetRigitPlayer(0);
         PickCubeAt(0, 60);
         EXPECT_EQ(ReadHand().id, 3);
         SetHand(60, 20, 60, 2);
         Step(3);
         TB_RigitEnd();
         Step(5);
         TB_SetGravitySwitch();  // no bodies: unchanged
         TB_Delete();
         Step(5);
     },
     {},
     {0, 1, 2, 3}},
};

INSTANTIATE_TEST_SUITE_P(Orders, MisuseOrder, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<HostOrder>& info) {
                             return std::string(info.param.name);
                         });

// Freed bodies' memory is reused by the next bodies. A joint, player or
// hand reference left behind would then move the new bodies; they must
// move exactly as in a world that never had the old ones.
TEST_F(Misuse, NewBodiesAfterClearMoveAsInAFreshWorld) {
    auto scene = [] {
        Add(Model("cube10.mqo"), 0, 20, 0);
        Add(Model("cube10.mqo"), 0, 40, 0);
        Add(Model("cube10.mqo"), 20, 20, 0);
        Step(60);
        return Positions({0, 1, 2});
    };
    const std::vector<double> fresh = scene();
    TB_Clear();

    Add(JointedModel(), 0, 30, 0);
    TB_SetRigitPlayer(2);
    SetHand(60, 30, 0, 0);  // release step, then keep the hand in hold mode
    TB_Oparation();
    SetHand(60, 30, 0, 2);
    Step(10);
    TB_Clear();
    const std::vector<double> again = scene();
    EXPECT_EQ(again, fresh);
}

TEST_F(Misuse, DeletingHalfTheJointedBodiesKeepsTheOthersJoints) {
    // The rope still holds body 2 up where it was loaded, and the rod 1-2
    // still hangs body 1 from it; without them both would lie on the floor.
    Add(JointedModel(), 0, 30, 0);
    TB_SetRigitFlag(0, 4);
    TB_Delete();
    Step(100);
    const Stat a = StatOf(1);
    const Stat b = StatOf(2);
    ASSERT_TRUE(Finite(a.pos) && Finite(b.pos));
    EXPECT_GT(b.pos.y, 20.0);
    const double dx = a.pos.x - b.pos.x, dy = a.pos.y - b.pos.y, dz = a.pos.z - b.pos.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 20.0, 2.0);
}

// --- Model paths that cannot be read ----------------------------------------

// A world of two cubes, stepped; the same run with a failed add in the
// middle must give the same bits, the failed add no body, and the next
// add the next id.
std::vector<double> TwoCubesAround(const std::function<void()>& middle) {
    TB_Clear();
    Add(Model("cube10.mqo"), 0, 20, 0);
    Add(Model("cube10.mqo"), 30, 20, 0);
    Step(10);
    middle();
    Step(30);
    return Positions({0, 1});
}

struct UnreadablePath {
    const char* name;
    std::function<std::string()> make;  // the path (made on disk as needed)
};

void PrintTo(const UnreadablePath& c, std::ostream* os) { *os << c.name; }

class MisuseUnreadable : public Misuse, public ::testing::WithParamInterface<UnreadablePath> {};

TEST_P(MisuseUnreadable, AddsNoBodyAndLeavesTheWorldAsItWas) {
    const std::string path = GetParam().make();
    if (path.empty()) GTEST_SKIP() << "not possible here";
    const std::vector<double> clean = TwoCubesAround([] {
        Add(tbtest::TempDir() + "/misuse/no-such-model.mqo", 0, 50, 0);
    });
    const std::vector<double> failed = TwoCubesAround([&] {
        Add(path, 0, 50, 0);
        EXPECT_EQ(TB_GetRigitNum(), 2);
    });
    EXPECT_EQ(failed, clean);
    Add(Model("cube10.mqo"), 0, 60, 0);
    EXPECT_EQ(TB_GetRigitNum(), 3);
    EXPECT_EQ(TB_GetRigitTnum(2), 12);
}

std::string MakeFolder(const std::string& name) {
    const std::string path = tbtest::WriteTempFile(name + "/keep", "x");
    return path.substr(0, path.size() - 5);
}

const UnreadablePath kUnreadable[] = {
    {"Directory", [] { return tbtest::SourcePath("samples"); }},
    {"DirectoryNamedLikeAModel", [] { return MakeFolder("misuse/folder.mqo"); }},
    {"PathThroughAFile", [] { return Model("cube10.mqo") + "/inside.mqo"; }},
    {"EmptyFile", [] { return tbtest::WriteTempFile("misuse/empty.mqo", ""); }},
    {"NotAModel", [] { return tbtest::WriteTempFile("misuse/binary.mqo", std::string("\x89PNG\0\0\x01}}}", 10)); }},
#if defined(__linux__)
    // Reading the process's own memory file from offset 0 fails with an
    // input/output error: a read error after a successful open.
    {"ReadError", [] { return std::string("/proc/self/mem"); }},
#endif
#if !defined(_WIN32)
    {"NoPermission",
     [] {
         const std::string path = tbtest::WriteTempFile("misuse/locked.mqo", "Object \"a\" {\n");
         std::string cmd = "chmod 000 '" + path + "'";
         if (std::system(cmd.c_str()) != 0) return std::string();
         // Whoever may read anyway (root) cannot show this case.
         std::FILE* f = std::fopen(path.c_str(), "rb");
         if (f) {
             std::fclose(f);
             return std::string();
         }
         return path;
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Paths, MisuseUnreadable, ::testing::ValuesIn(kUnreadable),
                         [](const ::testing::TestParamInfo<UnreadablePath>& info) {
                             return std::string(info.param.name);
                         });

// A folder where the joint file would be: the model's bodies are added,
// and the folder is not read as joints.
TEST_F(Misuse, DirectoryInPlaceOfTheJointFile) {
    std::string text;
    {
        std::FILE* f = std::fopen(Model("multi.mqo").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    const std::string model = tbtest::WriteTempFile("misuse/dirjoy.mqo", text);
    MakeFolder("misuse/dirjoy.joy");
    Add(model, 0, 30, 0);
    EXPECT_EQ(TB_GetRigitNum(), 3);
    Step(50);
    ExpectLiveBodiesFinite({0, 1, 2});
}

// --- NULL pointers ----------------------------------------------------------

// Every export that takes a pointer, called with NULL for it on live
// bodies: in-arguments make the call do nothing, out-arguments are
// skipped. The run must equal the clean one.
void CallEveryPointerExportWithNull(int id) {
    TB_GetRigitStat(id, nullptr, nullptr, nullptr);
    TB_SetRigitAddSpd(id, nullptr);
    TB_GetRigitHand(nullptr, nullptr);
    TB_SetRigitHand(nullptr, 0, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(TB_CheckBsphere(nullptr, 1000.0), 0);
    TB_GetFps(nullptr);
    EXPECT_EQ(TB_CheckCulling(id, nullptr, 90, 0), 0);
    TB_AddRigitObject(nullptr, 0, 30, 0, 0, 0, 0);
}

TEST_F(Misuse, NullPointersChangeNothing) {
    const std::vector<double> clean = RunScene([] {});
    const std::vector<double> misused = RunScene([] {
        for (int id : {0, 2, 3}) CallEveryPointerExportWithNull(id);
    });
    EXPECT_EQ(TB_GetRigitNum(), 3);
    EXPECT_EQ(misused, clean);
    // A NULL path added nothing, so the next add continues after id 3.
    Add(Model("cube10.mqo"), 0, 80, 0);
    EXPECT_EQ(TB_GetRigitTnum(4), 12);
}

TEST_F(Misuse, NullOutArgumentsAreSkippedAndTheOthersWritten) {
    Add(Model("cube10.mqo"), 0, 20, 0);
    PickCubeAt(0, 0);
    const Stat full = StatOf(0);
    Stat part{{7, 7, 7}, {7, 7, 7}, 7};
    TB_GetRigitStat(0, &part.pos, nullptr, nullptr);
    TB_GetRigitStat(0, nullptr, &part.up, nullptr);
    TB_GetRigitStat(0, nullptr, nullptr, &part.rest);
    EXPECT_EQ(std::memcmp(&part.pos, &full.pos, sizeof part.pos), 0);
    EXPECT_EQ(std::memcmp(&part.up, &full.up, sizeof part.up), 0);
    EXPECT_EQ(part.rest, full.rest);

    const Hand held = ReadHand();
    ASSERT_EQ(held.id, 0);
    int id = 7;
    double distance = 7;
    TB_GetRigitHand(&id, nullptr);
    TB_GetRigitHand(nullptr, &distance);
    EXPECT_EQ(id, held.id);
    EXPECT_EQ(distance, held.distance);
    // A NULL origin does nothing: the release it carries is not stored.
    TB_SetRigitHand(nullptr, 0, 0, 0, 0, 0, 1, 0);
    Step(1);
    EXPECT_EQ(ReadHand().id, 0);
    SetHand(60, 20, 0, 0);
    Step(1);
}

// --- Memory running out -----------------------------------------------------

#if TB_TEST_FAILING_NEW
struct FailingAllocations {
    explicit FailingAllocations(long after) { allocationsLeft.store(after); }
    ~FailingAllocations() { allocationsLeft.store(-1); }
};

// False when a tool (Valgrind) has put its own operator new in place of
// the test's.
bool TestOperatorNewInPlace() {
    const long before = allocationsMade.load();
    void* p = ::operator new(16);
    ::operator delete(p);
    return allocationsMade.load() != before;
}
#endif

// Memory that runs out at every point of an add of a jointed model: the
// add either completes or leaves no body and no joint of it behind, and
// the world goes on exactly as without it.
TEST_F(Misuse, MemoryRunningOutWhileAddingLeavesTheWorldAsItWas) {
#if !TB_TEST_FAILING_NEW
    GTEST_SKIP() << "needs the test's own operator new";
#else
    if (!TestOperatorNewInPlace()) GTEST_SKIP() << "operator new is replaced by a tool";
    const std::string jointed = JointedModel();
    auto scene = [&](long failAfter, int* added) {
        TB_Clear();
        Add(Model("cube10.mqo"), 0, 20, 0);
        Step(5);
        {
            FailingAllocations failing(failAfter);
            Add(jointed, 0, 30, 40);
        }
        *added = TB_GetRigitNum() - 1;
        if (*added == 0) Add(tbtest::TempDir() + "/misuse/no-such-model.mqo", 0, 0, 0);
        Step(40);
        return Positions({0});
    };
    int added = 0;
    const long before = allocationsMade.load();
    const std::vector<double> complete = scene(-1, &added);
    ASSERT_EQ(added, 3);
    const long needed = allocationsMade.load() - before;
    ASSERT_GT(needed, 10);
    int failedAdds = 0;
    const std::vector<double> without = [&] {
        TB_Clear();
        Add(Model("cube10.mqo"), 0, 20, 0);
        Step(5);
        Add(tbtest::TempDir() + "/misuse/no-such-model.mqo", 0, 0, 0);
        Add(tbtest::TempDir() + "/misuse/no-such-model.mqo", 0, 0, 0);
        Step(40);
        return Positions({0});
    }();
    for (long n = 0; n < needed; ++n) {
        const std::vector<double> run = scene(n, &added);
        ASSERT_TRUE(added == 0 || added == 3) << "failing after " << n << ": " << added;
        if (added == 0) {
            ++failedAdds;
            EXPECT_EQ(run, without) << "failing after " << n;
        } else {
            EXPECT_EQ(run, complete) << "failing after " << n;
        }
    }
    EXPECT_GT(failedAdds, 0);
#endif
}

// A step whose storage cannot grow ends early; the world stays finite and
// steps on.
TEST_F(Misuse, MemoryRunningOutWhileSteppingKeepsTheWorldSound) {
#if !TB_TEST_FAILING_NEW
    GTEST_SKIP() << "needs the test's own operator new";
#else
    if (!TestOperatorNewInPlace()) GTEST_SKIP() << "operator new is replaced by a tool";
    for (long n : {0L, 1L, 3L, 10L}) {
        TB_Clear();
        for (int i = 0; i < 20; ++i) Add(Model("cube10.mqo"), 15.0 * (i % 5), 20 + 12.0 * (i / 5), 0);
        {
            FailingAllocations failing(n);
            TB_Oparation();
        }
        Step(100);
        std::vector<int> ids;
        for (int i = 0; i < 20; ++i) ids.push_back(i);
        ExpectLiveBodiesFinite(ids);
    }
#endif
}

// The same on worker threads: a group that runs out of memory on a
// worker neither ends the process nor leaves a body half moved; the step
// goes on on one thread (or ends early there), and the world steps on.
TEST_F(Misuse, MemoryRunningOutOnWorkerThreadsKeepsTheWorldSound) {
#if !TB_TEST_FAILING_NEW
    GTEST_SKIP() << "needs the test's own operator new";
#else
    if (!TestOperatorNewInPlace()) GTEST_SKIP() << "operator new is replaced by a tool";
    TBX_SetThreadCount(4);
    for (long n : {0L, 1L, 2L, 5L, 20L, 60L, 200L}) {
        TB_Clear();
        // Heaps far apart: each is a group of its own.
        for (int i = 0; i < 24; ++i) {
            Add(Model("cube10.mqo"), 60.0 * (i % 6), 20 + 12.0 * (i / 6), 0);
        }
        Step(3);
        {
            FailingAllocations failing(n);
            TB_Oparation();
        }
        Step(100);
        std::vector<int> ids;
        for (int i = 0; i < 24; ++i) ids.push_back(i);
        ExpectLiveBodiesFinite(ids);
    }
    TBX_SetThreadCount(1);
#endif
}

std::string ReadAll(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Memory that runs out while a host reads bodies back by id: the lookup's
// index cannot grow, yet every call still finds its body (and a deleted
// one is still not found), and once memory is back the index serves again.
TEST_F(Misuse, MemoryRunningOutWhileFindingBodiesStillFindsThem) {
#if !TB_TEST_FAILING_NEW
    GTEST_SKIP() << "needs the test's own operator new";
#else
    if (!TestOperatorNewInPlace()) GTEST_SKIP() << "operator new is replaced by a tool";
    auto addRow = [](int row) {
        for (int i = 0; i < 40; ++i) Add(Model("cube10.mqo"), 15.0 * i, 20, 15.0 * row);
    };
    addRow(0);
    TB_SetRigitFlag(7, 11 | 4);
    TB_Delete();
    // Each id's triangle count and position (ids past the last included),
    // into storage made beforehand: reading allocates nothing of the test's.
    struct Reading {
        std::vector<int> tnum;
        std::vector<double> position;
    };
    auto read = [](Reading& r) {
        for (std::size_t id = 0; id < r.tnum.size(); ++id) {
            r.tnum[id] = TB_GetRigitTnum(static_cast<int>(id));
            TB_Vec3d position = {0, 0, 0}, up = {0, 0, 0};
            int rest = 0;
            TB_GetRigitStat(static_cast<int>(id), &position, &up, &rest);
            r.position[3 * id] = position.x;
            r.position[3 * id + 1] = position.y;
            r.position[3 * id + 2] = position.z;
        }
    };
    for (long failAfter : {0L, 1L, 2L}) {
        SCOPED_TRACE(failAfter);
        // More bodies than the index has room for: taking them in needs memory.
        addRow(static_cast<int>(failAfter) + 1);
        const std::size_t ids = static_cast<std::size_t>(TB_GetRigitNum()) + 3;
        Reading short_of_memory{std::vector<int>(ids), std::vector<double>(3 * ids)};
        Reading with_memory = short_of_memory;
        {
            FailingAllocations failing(failAfter);
            read(short_of_memory);
        }
        read(with_memory);
        EXPECT_EQ(short_of_memory.tnum, with_memory.tnum);
        EXPECT_EQ(short_of_memory.position, with_memory.position);
        EXPECT_EQ(with_memory.tnum[7], 0) << "the deleted body";
        // One body deleted: the last id is the body count.
        EXPECT_EQ(with_memory.tnum[ids - 3], 12) << "the body added last";
        EXPECT_EQ(with_memory.tnum[ids - 2], 0) << "past the last id";
    }
#endif
}

// Memory that runs out at every point of the extension adds (a mesh, model
// text with its joint data) and of a run-time joint: each call completes
// or changes nothing (no body, no joint), no exception leaves it, and the
// world steps on soundly.
TEST_F(Misuse, MemoryRunningOutInTheExtensionAddsChangesNothing) {
#if !TB_TEST_FAILING_NEW
    GTEST_SKIP() << "needs the test's own operator new";
#else
    if (!TestOperatorNewInPlace()) GTEST_SKIP() << "operator new is replaced by a tool";
    const std::string jointed = JointedModel();
    const std::string text = ReadAll(jointed);
    const std::string joints = ReadAll(tbtest::TempDir() + "/misuse/jointed.joy");
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(joints.empty());
    static const float kPoints[24] = {-5, -5, -5, 5, -5, -5, -5, 5, -5, 5, 5, -5,
                                      -5, -5, 5,  5, -5, 5,  -5, 5, 5,  5, 5, 5};
    static const int kTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    struct Call {
        const char* name;
        int bodies;  // bodies the call adds when it completes
        int joints;  // joints it adds
        std::function<void()> run;
    };
    const double a[3] = {0, 20, 0}, b[3] = {0, 50, 0};
    const std::vector<Call> calls = {
        {"mesh", 1, 0,
         [&] { TBX_AddRigitMesh(kPoints, 8, kTriangles, 12, 0, 50, 0, 0, 30, 0, nullptr); }},
        {"text with joints", 3, 3,
         [&] {
             TBX_AddRigitObjectText(text.data(), static_cast<int>(text.size()), 0, 60, 30, 0, 0,
                                    0, nullptr, nullptr, joints.data(),
                                    static_cast<int>(joints.size()));
         }},
        {"joint", 0, 1, [&] { TBX_AddJoint(TBX_JOINT_ROPE, 0, a, 0, b, -1, 1, 0); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        auto fresh = [] {
            TB_Clear();
            Add(Model("cube10.mqo"), 0, 20, 0);
        };
        fresh();
        const long before = allocationsMade.load();
        call.run();
        const long needed = allocationsMade.load() - before;
        ASSERT_EQ(TB_GetRigitNum(), 1 + call.bodies);
        ASSERT_EQ(TBX_GetJointNum(), call.joints);
        int failed = 0;
        for (long n = 0; n < needed; ++n) {
            fresh();
            {
                FailingAllocations failing(n);
                call.run();
            }
            const int bodies = TB_GetRigitNum() - 1;
            const int made = TBX_GetJointNum();
            const bool complete = bodies == call.bodies && made == call.joints;
            const bool nothing = bodies == 0 && made == 0;
            ASSERT_TRUE(complete || nothing) << "failing after " << n << ": " << bodies
                                             << " bodies, " << made << " joints";
            failed += nothing;
            Step(20);
            std::vector<int> ids(static_cast<size_t>(TBX_GetRigitIds(nullptr, 0)));
            TBX_GetRigitIds(ids.data(), static_cast<int>(ids.size()));
            ExpectLiveBodiesFinite(ids);
        }
        EXPECT_GT(failed, 0);
    }
#endif
}

}  // namespace
