// A host that misuses the library: ids no body has, and bodies freed while
// the player, the hand or joints still name them, in the orders a host
// might use. Only the exported functions are called. Every case must run
// clean under the sanitizers and leave the world usable.
#include <algorithm>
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

}  // namespace
