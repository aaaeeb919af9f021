// Saving and loading the world: round trips, the hash, refused buffers
// (corrupt, truncated, oversized, hostile behind a valid checksum) that
// must change nothing, and the loaded world stepping as the saved one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/state_support.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

using tbtest::LoadState;
using tbtest::SaveState;
using tbtest::StateHash;

// Adds nothing to WorldTest; it only gives these tests a suite name of their own.
class StateTest : public tbtest::WorldTest {};

void Step(int n) {
    for (int i = 0; i < n; ++i) TB_Oparation();
}

// Returns a temporary string, so the pointer from Model(...).c_str() lasts only to the end of the
// call it is passed to. Don't keep it in a variable.
std::string Model(const char* name) { return tbtest::SourcePath(std::string("samples/models/") + name); }

// A world with everything the state holds: several models (one with
// joints, one with inner vertices), a deleted body, a player, a held
// body, gravity switched off, settings changed.
void BuildBusyWorld() {
    // The order of the adds matters: the code below and the tests use the fixed ids 0 for this
    // cube and 1 for the first chain link. An add placed before these two would shift both.
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 6, 0, 0, 0, 0);
    TB_AddRigitObject(Model("chain.mqo").c_str(), 30, 40, 0, 0, 20, 0);
    TB_AddRigitObject(Model("inner_chain.mqo").c_str(), -30, 30, 0, 10, 0, 0);
    TB_AddRigitObject(Model("multi.mqo").c_str(), 0, 30, 30, 0, 0, 5);
    TB_AddRigitObject(Model("cube20.mqo").c_str(), 60, 11, 0, 0, 0, 0);
    Step(20);
    TB_SetRigitFlag(1, 4 | 11);  // the first link of the chain
    TB_Delete();
    TB_SetRigitPlayer(0);
    // The last body is reached through the list's tail, since its id depends on how many bodies
    // the models before it brought in.
    TB_SetRigit_m_and_f(tb::world.tail->body.id, 3, 0.2);
    TB_SetRigitGraDam(tb::world.tail->body.id, 0.05, 0.95);
    // Pick the last cube (cube20 at x = 60) from above.
    TB_Vec3d origin{60, 80, 0};
    // Picking takes three calls with a step between them, the sixth argument going 0, 1, 2. The
    // ray starts at y = 80 above the cube and points almost straight down (-89.9 degrees). Whether
    // the pick succeeded is not checked here; a test that needs the held body asserts it.
    TB_SetRigitHand(&origin, 0, -89.9, 1, 0.5, 0, 1, 1);
    Step(1);
    TB_SetRigitHand(&origin, 0, -89.9, 1, 0.5, 1, 1, 1);
    Step(1);
    TB_SetRigitHand(&origin, 0, -89.9, 1, 0.5, 2, 1, 1);
    Step(5);
    // The switch toggles, so this single call leaves gravity off, which the round trip test checks
    // after loading. The steps that follow make the saved world one already moving without
    // gravity.
    TB_SetGravitySwitch();
    Step(3);
}

// Keeps the hash after each step, not only the last, so comparing two runs also catches a
// difference that appears midway.
std::vector<uint64_t> StepHashes(int n) {
    std::vector<uint64_t> h;
    for (int i = 0; i < n; ++i) {
        TB_Oparation();
        h.push_back(StateHash());
    }
    return h;
}

TEST_F(StateTest, SaveReportsItsSizeAndWritesNothingIntoAShortBuffer) {
    BuildBusyWorld();
    // A null buffer with capacity 0 asks for the size alone; callers allocate from the answer.
    const int size = TBX_SaveState(nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0xA5);
    // One byte short is the boundary case: the full size still comes back, so a caller tells
    // success by comparing it with the capacity passed in. The 0xA5 fill shows that not even a
    // partial state was written.
    EXPECT_EQ(size, TBX_SaveState(buffer.data(), size - 1));
    EXPECT_EQ(size, TBX_SaveState(buffer.data(), -5));
    for (uint8_t b : buffer) ASSERT_EQ(0xA5, b);
    // The stated capacity exceeds the vector by 100 bytes, so the save must write no more than
    // size bytes, and must return the state's size, not the capacity.
    EXPECT_EQ(size, TBX_SaveState(buffer.data(), size + 100));
    // The header starts with the four magic bytes as word 0, then the format version in word 1 and
    // the total size in bytes in word 2.
    EXPECT_EQ(0, std::memcmp(buffer.data(), "TBST", 4));
    EXPECT_EQ(1u, tbtest::WordAt(buffer, 1));
    EXPECT_EQ(static_cast<uint32_t>(size), tbtest::WordAt(buffer, 2));
}

TEST_F(StateTest, HashIsTheChecksumAndSurvivesSaveAndLoad) {
    BuildBusyWorld();
    // Guards for the scene: without a held body, a player and joints, the comparisons below would
    // pass without covering those references.
    ASSERT_NE(nullptr, tb::world.hand.heldBody);
    ASSERT_NE(nullptr, tb::world.playerBody);
    ASSERT_FALSE(tb::world.joints.empty());
    const uint64_t before = StateHash();
    const std::vector<uint8_t> saved = SaveState();
    EXPECT_EQ(before, StateHash()) << "saving changed the state";
    // Words 3 and 4 hold the 64-bit checksum, low half first, and it equals the state hash.
    EXPECT_EQ(before, tbtest::WordAt(saved, 3) | (uint64_t{tbtest::WordAt(saved, 4)} << 32));

    int heldId = 0;
    double heldDistance = 0;
    // The id and distance are copied out before the load, because the load replaces the bodies and
    // a pointer taken now could not be used afterwards.
    TB_GetRigitHand(&heldId, &heldDistance);
    const int next = tb::NextBodyId();
    ASSERT_EQ(TBX_OK, LoadState(saved));
    EXPECT_EQ(before, StateHash());
    EXPECT_EQ(saved, SaveState()) << "a loaded state saves to the same bytes";
    int heldAfter = 0;
    double distanceAfter = 0;
    TB_GetRigitHand(&heldAfter, &distanceAfter);
    EXPECT_EQ(heldId, heldAfter);
    EXPECT_EQ(heldDistance, distanceAfter);
    EXPECT_EQ(next, tb::NextBodyId());
    EXPECT_EQ(0, tb::world.playerBody->id);
    EXPECT_FALSE(tb::gravitySwitch);
    // The references point into the new list.
    for (const tb::JointRecord& j : tb::world.joints) {
        // Addresses are compared, not ids: a pointer left from the replaced list could still show
        // the right id while pointing at a body that is no longer in the world.
        EXPECT_EQ(j.bodyA, tb::FindBody(j.bodyA->id));
        EXPECT_EQ(j.bodyB, tb::FindBody(j.bodyB->id));
    }
    EXPECT_EQ(tb::world.hand.heldBody, tb::FindBody(heldId));
}

TEST_F(StateTest, LoadedWorldStepsAsTheSavedOne) {
    BuildBusyWorld();
    const std::vector<uint8_t> saved = SaveState();
    // These steps move the live world 120 steps past the save, so the load below has to take it
    // back before the second run can match.
    const std::vector<uint64_t> first = StepHashes(120);
    // The pair grid is a cache: a load leaves it empty and the next step
    // builds it again, which must change no bit of the run.
    ASSERT_FALSE(tb::world.pairGrid.entries.empty());
    ASSERT_EQ(TBX_OK, LoadState(saved));
    EXPECT_TRUE(tb::world.pairGrid.entries.empty());
    EXPECT_EQ(first, StepHashes(120));
}

TEST_F(StateTest, LoadWorksAcrossClearsAndKeepsTheGroupCounter) {
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 20, 0, 0, 0, 0);
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 40, 0, 0, 0, 0);
    const std::vector<uint8_t> two = SaveState();
    TB_Clear();
    const std::vector<uint8_t> empty = SaveState();
    // With no bodies, meshes or joints, only the fixed part remains: 5 header words and 60 world
    // words of 4 bytes each, 260 bytes in all.
    EXPECT_EQ(4u * (5 + 60), empty.size());
    TB_AddRigitObject(Model("multi.mqo").c_str(), 0, 20, 0, 0, 0, 0);

    ASSERT_EQ(TBX_OK, LoadState(two));
    EXPECT_EQ(2, TB_GetRigitNum());
    // Bodies of the next add join a new group, after the saved ones.
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 30, 20, 0, 0, 0, 0);
    // The saved bodies have ids 0 and 1 and groups 0 and 1, so the next add gets 2 for both. The
    // multi.mqo add made before the load must leave no trace in either counter.
    EXPECT_EQ(2, tb::world.tail->body.id);
    EXPECT_EQ(2, tb::world.tail->body.groupId);

    ASSERT_EQ(TBX_OK, LoadState(empty));
    EXPECT_EQ(0, TB_GetRigitNum());
    EXPECT_EQ(nullptr, tb::world.head);
    // The empty state was saved after two adds and a clear, and the clear does not reset the
    // counter. The add above took group 2 and moved the counter on, so reading 2 here shows that
    // the load set it back.
    EXPECT_EQ(2, tb::world.groupCounter) << "the counter as it was saved";
}

TEST_F(StateTest, ArgumentsAndHeaderProblemsAreRefused) {
    TB_AddRigitObject(Model("cube2.mqo").c_str(), 0, 20, 0, 0, 0, 0);
    const std::vector<uint8_t> saved = SaveState();
    const uint64_t hash = StateHash();
    EXPECT_EQ(TBX_ERROR_ARGUMENT, TBX_LoadState(nullptr, 10));
    EXPECT_EQ(TBX_ERROR_ARGUMENT, TBX_LoadState(saved.data(), -1));
    // A length of 0 with a valid pointer counts as truncated, not as a bad argument. 19 is one
    // byte less than the 20-byte header.
    EXPECT_EQ(TBX_ERROR_STATE_TRUNCATED, TBX_LoadState(saved.data(), 0));
    EXPECT_EQ(TBX_ERROR_STATE_TRUNCATED, TBX_LoadState(saved.data(), 19));
    std::vector<uint8_t> b = saved;
    // None of the buffers from here on is resealed, yet each gets its own code: magic, version and
    // size are therefore checked before the checksum, and a caller learns the more specific
    // reason.
    b[0] = 'X';
    EXPECT_EQ(TBX_ERROR_STATE_MAGIC, LoadState(b));
    b = saved;
    tbtest::SetWordAt(b, 1, 2);
    EXPECT_EQ(TBX_ERROR_STATE_VERSION, LoadState(b));
    b = saved;
    b.push_back(0);
    EXPECT_EQ(TBX_ERROR_STATE_SIZE, LoadState(b));
    b = saved;
    // Byte 40 lies in word 10, past the header, so magic, version and size still agree and only
    // the checksum can notice the change.
    b[40] ^= 1;
    EXPECT_EQ(TBX_ERROR_STATE_CHECKSUM, LoadState(b));
    unsigned int* none = nullptr;
    TBX_StateHash(none);  // does nothing
    EXPECT_EQ(hash, StateHash());
}

// Every single changed byte and every shorter or longer buffer is refused,
// and the world keeps its hash.
TEST_F(StateTest, EveryFlippedByteAndEveryTruncationIsRefused) {
    TB_AddRigitObject(Model("cube2.mqo").c_str(), 0, 20, 0, 0, 0, 0);
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 40, 0, 0, 0, 0);
    Step(10);
    const std::vector<uint8_t> saved = SaveState();
    TB_Clear();
    // The live world differs from the saved one, so a load that was wrongly accepted, even in
    // part, would show in the hash.
    TB_AddRigitObject(Model("multi.mqo").c_str(), 0, 20, 0, 0, 0, 0);
    const uint64_t hash = StateHash();
    for (size_t i = 0; i < saved.size(); ++i) {
        // The lowest and the highest bit of each byte are tried. The header bytes are included, so
        // the error code varies with the position and the test only asks for a refusal.
        for (uint8_t bit : {uint8_t{1}, uint8_t{0x80}}) {
            std::vector<uint8_t> b = saved;
            b[i] ^= bit;
            ASSERT_NE(TBX_OK, LoadState(b)) << "byte " << i;
        }
    }
    for (size_t n = 0; n < saved.size(); ++n) {
        ASSERT_NE(TBX_OK, TBX_LoadState(saved.data(), static_cast<int>(n))) << n << " bytes";
    }
    std::vector<uint8_t> longer = saved;
    // Four zero bytes are appended while the size word keeps the old value, so the size check
    // refuses first. Resealing makes size and checksum agree again, and the extra word then
    // reaches the layout check.
    longer.resize(saved.size() + 4);
    EXPECT_EQ(TBX_ERROR_STATE_SIZE, LoadState(longer));
    tbtest::Reseal(longer);  // a word after the joints
    EXPECT_EQ(TBX_ERROR_STATE_LAYOUT, LoadState(longer));
    EXPECT_EQ(hash, StateHash());
    EXPECT_EQ(3, TB_GetRigitNum());
}

// One damaged buffer: change edits a copy of the saved state, finding its words through the layout
// of the undamaged one, and code is the exact error the load must return.
struct Hostile {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const tbtest::StateLayout&)> change;
    int code;
};

// Buffers with a valid checksum whose contents break what the library
// relies on: each must be refused with its code and change nothing.
TEST_F(StateTest, HostileButSealedBuffersAreRefused) {
    using tbtest::SetWordAt;
    using tbtest::WordAt;
    using L = tbtest::StateLayout;
    using B = std::vector<uint8_t>;
    BuildBusyWorld();
    const std::vector<uint8_t> saved = SaveState();
    const tbtest::StateLayout layout = tbtest::LayoutOf(saved);
    // The cases below index bodies, meshes and joints directly, and the one about an unused mesh
    // needs more than one mesh in the table.
    ASSERT_GE(layout.meshes.size(), 3u);
    ASSERT_FALSE(layout.joints.empty());
    // Bit patterns of a quiet NaN and of positive infinity in 32-bit IEEE floats, written straight
    // into state words.
    const uint32_t nan = 0x7FC00000u, inf = 0x7F800000u;
    auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    // Mesh 0 is the cube10: 8 points, 18 edges, 12 triangles (no inner
    // vertices); offsets inside a mesh: counts, then 7 words per point.
    const size_t edges0 = 4 + 7 * WordAt(saved, layout.meshes[0]);
    const size_t tris0 = edges0 + 2 * WordAt(saved, layout.meshes[0] + 2);
    // Nearly every case changes a single word, so the code can be traced to it. Many sit right at
    // a limit: with 8 points the valid indices are 0 to 7, and the bad edge names point 8. Counts
    // and indices that don't fit give the layout code; numbers out of range give the value code.
    const std::vector<Hostile> cases = {
        {"a body count beyond the buffer", [](B& b, const L&) { SetWordAt(b, 5, 0x7FFFFFFF); },
         TBX_ERROR_STATE_LAYOUT},
        {"a body count beyond int", [](B& b, const L&) { SetWordAt(b, 5, 0x80000001u); },
         TBX_ERROR_STATE_LAYOUT},
        {"no meshes for the bodies", [](B& b, const L&) { SetWordAt(b, 6, 0); }, TBX_ERROR_STATE_LAYOUT},
        {"a joint count beyond the buffer", [](B& b, const L&) { SetWordAt(b, 7, 1000000); },
         TBX_ERROR_STATE_LAYOUT},
        {"a negative group counter", [](B& b, const L&) { SetWordAt(b, 8, 0xFFFFFFFFu); },
         TBX_ERROR_STATE_VALUE},
        {"gravity switch 2", [](B& b, const L&) { SetWordAt(b, 9, 2); }, TBX_ERROR_STATE_VALUE},
        {"a player beyond the list", [](B& b, const L&) { SetWordAt(b, 10, WordAt(b, 5)); },
         TBX_ERROR_STATE_LAYOUT},
        {"a held body of -2", [](B& b, const L&) { SetWordAt(b, 11, 0xFFFFFFFEu); },
         TBX_ERROR_STATE_LAYOUT},
        {"a player offset NaN", [nan](B& b, const L&) { SetWordAt(b, 12, nan); }, TBX_ERROR_STATE_VALUE},
        {"no surface vertex", [](B& b, const L& l) { SetWordAt(b, l.meshes[0] + 1, 0); },
         TBX_ERROR_STATE_LAYOUT},
        {"more surface vertices than points",
         [](B& b, const L& l) { SetWordAt(b, l.meshes[0] + 1, WordAt(b, l.meshes[0]) + 1); },
         TBX_ERROR_STATE_LAYOUT},
        {"a huge triangle count", [](B& b, const L& l) { SetWordAt(b, l.meshes[0] + 3, 0x7FFFFFFF); },
         TBX_ERROR_STATE_LAYOUT},
        {"a negative edge count", [](B& b, const L& l) { SetWordAt(b, l.meshes[0] + 2, 0xFFFFFFFFu); },
         TBX_ERROR_STATE_LAYOUT},
        {"an edge to the point after the last",
         [edges0](B& b, const L& l) { SetWordAt(b, l.meshes[0] + edges0, WordAt(b, l.meshes[0])); },
         TBX_ERROR_STATE_LAYOUT},
        {"a triangle corner of -1",
         [tris0](B& b, const L& l) { SetWordAt(b, l.meshes[0] + tris0 + 2, 0xFFFFFFFFu); },
         TBX_ERROR_STATE_LAYOUT},
        {"a local position NaN", [nan](B& b, const L& l) { SetWordAt(b, l.meshes[0] + 4, nan); },
         TBX_ERROR_STATE_VALUE},
        {"a mesh index beyond the table",
         [](B& b, const L& l) { SetWordAt(b, l.bodies[1], 1000); }, TBX_ERROR_STATE_LAYOUT},
        {"a mesh no body uses",
         [](B& b, const L& l) {
             // Each index is valid by itself, but with every body on mesh 0 the other meshes are
             // left without a user.
             for (size_t at : l.bodies) SetWordAt(b, at, 0);
         },
         TBX_ERROR_STATE_LAYOUT},
        {"ids not growing", [](B& b, const L& l) { SetWordAt(b, l.bodies[1] + 1, 0); },
         TBX_ERROR_STATE_VALUE},
        {"the largest id", [](B& b, const L& l) { SetWordAt(b, l.bodies.back() + 1, 0x7FFFFFFF); },
         TBX_ERROR_STATE_VALUE},
        {"flag 256", [](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 3, 256); }, TBX_ERROR_STATE_VALUE},
        {"a negative rest counter",
         [](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 4, 0x80000000u); }, TBX_ERROR_STATE_VALUE},
        {"an infinite particle", [inf](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 7, inf); },
         TBX_ERROR_STATE_VALUE},
        {"a NaN vertex position", [nan](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 63, nan); },
         TBX_ERROR_STATE_VALUE},
        {"a zero radius", [](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 62, 0); },
         TBX_ERROR_STATE_VALUE},
        {"a negative mass", [f](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 60, f(-1)); },
         TBX_ERROR_STATE_VALUE},
        {"friction 3", [f](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 61, f(3)); },
         TBX_ERROR_STATE_VALUE},
        {"damping 1.5", [f](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 6, f(1.5f)); },
         TBX_ERROR_STATE_VALUE},
        {"gravity 1e5", [f](B& b, const L& l) { SetWordAt(b, l.bodies[0] + 5, f(1e5f)); },
         TBX_ERROR_STATE_VALUE},
        {"a joint to a missing body",
         [](B& b, const L& l) { SetWordAt(b, l.joints[0] + 1, WordAt(b, 5)); }, TBX_ERROR_STATE_LAYOUT},
        {"motor 256", [](B& b, const L& l) { SetWordAt(b, l.joints[0] + 3, 256); }, TBX_ERROR_STATE_VALUE},
        {"stiffness 2", [f](B& b, const L& l) { SetWordAt(b, l.joints[0] + 19, f(2)); },
         TBX_ERROR_STATE_VALUE},
        {"weights summing to more than 1",
         [f](B& b, const L& l) { SetWordAt(b, l.joints[0] + 10, f(5)); },
         TBX_ERROR_STATE_VALUE},
    };
    TB_Clear();
    TB_AddRigitObject(Model("cube20.mqo").c_str(), 0, 20, 0, 0, 0, 0);
    const uint64_t hash = StateHash();
    for (const Hostile& c : cases) {
        std::vector<uint8_t> b = saved;
        c.change(b, layout);
        // Without resealing, every case would stop at the checksum and never reach the check it is
        // meant for.
        tbtest::Reseal(b);
        EXPECT_EQ(c.code, LoadState(b)) << c.what;
        EXPECT_EQ(hash, StateHash()) << c.what;
    }
    // Resealing an untouched buffer must change no byte and the result must load, which shows that
    // the refusals above came from the edits and not from Reseal.
    std::vector<uint8_t> resealed = saved;
    tbtest::Reseal(resealed);
    EXPECT_EQ(saved, resealed);
    EXPECT_EQ(TBX_OK, LoadState(resealed));
}

// Counters at the edge of their range: a rest counter at the largest int
// stays there, and the next add after a group counter just below it works.
TEST_F(StateTest, CountersAtTheEdgeOfTheirRangeStepSafely) {
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 5.1, 0, 0, 0, 0);
    Step(100);  // asleep on the floor
    std::vector<uint8_t> b = SaveState();
    const tbtest::StateLayout layout = tbtest::LayoutOf(b);
    // Word 4 of a body is its rest counter, set here to the largest int; word 8 of the state is
    // the group counter, set to one below it.
    tbtest::SetWordAt(b, layout.bodies[0] + 4, 0x7FFFFFFF);
    tbtest::SetWordAt(b, 8, 0x7FFFFFFE);
    tbtest::Reseal(b);
    ASSERT_EQ(TBX_OK, LoadState(b));
    // The body is asleep, so each step would count its rest further; one plain increment would
    // already overflow a signed int.
    Step(5);
    EXPECT_EQ(0x7FFFFFFF, tb::world.head->body.restFrames);
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 30, 0, 0, 0, 0);
    // The new body takes the counter's value as it stood before the add, so the group is
    // 0x7FFFFFFE and the counter can still move up once.
    EXPECT_EQ(0x7FFFFFFE, tb::world.tail->body.groupId);
}

// Loads over loads: the world frees what it replaces (run under
// scripts/memcheck.sh to see no leak).
TEST_F(StateTest, RepeatedLoadsReplaceTheWorld) {
    BuildBusyWorld();
    const std::vector<uint8_t> busy = SaveState();
    const uint64_t busyHash = StateHash();
    TB_Clear();
    TB_AddRigitObject(Model("cube2.mqo").c_str(), 0, 20, 0, 0, 0, 0);
    const std::vector<uint8_t> small = SaveState();
    const uint64_t smallHash = StateHash();
    for (int i = 0; i < 50; ++i) {
        // Even rounds load the busy world and odd rounds the small one, so each load replaces a
        // world with a different number of bodies, in both directions.
        ASSERT_EQ(TBX_OK, LoadState(i % 2 ? small : busy));
        EXPECT_EQ(i % 2 ? smallHash : busyHash, StateHash());
        // Stepping after the hash check means the next load replaces a world that has run, with
        // its pair grid filled, not one fresh from a load.
        Step(1);
    }
}

}  // namespace
