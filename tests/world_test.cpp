// The body registry: ids, groups, the list's head and tail, deletion,
// clearing, and references to freed bodies.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/state_support.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

using tb::RigitBody;
using tb::RigitNode;
using tb::world;

// The helpers are static because they work on the one global world, not on the fixture. Tests may
// keep the returned body pointers only until that body is deleted or the world is cleared.
class WorldRegistry : public tbtest::WorldTest {
protected:
    // Appends a hand-made body (the registry needs no geometry).
    static RigitBody* Add(uint8_t flag = 11) {
        // The node is handed to the list by AppendBody and is not deleted here. The default flag
        // 11 sets bits 1, 2 and 8.
        auto* node = new RigitNode;
        node->body.flag = flag;
        tb::AppendBody(node);
        return &node->body;
    }
    // Appends count bodies as one add call does: same group, then the
    // group counter moves on.
    static std::vector<RigitBody*> AddGroup(int count) {
        std::vector<RigitBody*> bodies;
        for (int i = 0; i < count; ++i) bodies.push_back(Add());
        // AppendBody stamps the current counter on a body but leaves it unchanged. Moving it on
        // once after the loop gives the whole batch one group and the next batch another.
        world.groupCounter += 1;
        return bodies;
    }
    // Only sets the flag; the body stays in the list and can be found until DeleteMarked runs. The
    // id must belong to a live body, as the result of FindBody is used without a check.
    static void Mark(int32_t id) { tb::FindBody(id)->flag |= tb::kFlagDelete; }

    // Ids in list order, checked against head, tail, the back links and
    // bodyCount.
    static std::vector<int32_t> ListIds() {
        std::vector<int32_t> ids;
        const RigitNode* prev = nullptr;
        for (const RigitNode* n = world.head; n; n = n->next) {
            // Each node must point back to the one just visited. After the loop prev is the last
            // node, or null for an empty list, which is what tail must equal.
            EXPECT_EQ(n->prev, prev);
            ids.push_back(n->body.id);
            prev = n;
        }
        EXPECT_EQ(world.tail, prev);
        EXPECT_EQ(world.head == nullptr, world.tail == nullptr);
        EXPECT_EQ(world.bodyCount, static_cast<int32_t>(ids.size()));
        return ids;
    }
    using Ids = std::vector<int32_t>;
};

TEST_F(WorldRegistry, FreshWorldIsEmpty) {
    EXPECT_EQ(world.head, nullptr);
    EXPECT_EQ(world.bodyCount, 0);
    EXPECT_EQ(world.groupCounter, 0);
    EXPECT_TRUE(world.joints.empty());
    EXPECT_EQ(world.playerBody, nullptr);
    EXPECT_EQ(world.hand.heldBody, nullptr);
    EXPECT_EQ(world.hand.handDistance, 0.0f);
    EXPECT_TRUE(tb::gravitySwitch);
    EXPECT_EQ(tb::FindBody(0), nullptr);
    EXPECT_EQ(tb::NextBodyId(), 0);
}

TEST_F(WorldRegistry, AppendNumbersFromZeroInListOrderAndLinksBothWays) {
    RigitBody* first = Add();
    // The addresses are compared, not the contents: the body lives inside its list node, and
    // appending must not copy it.
    EXPECT_EQ(&world.head->body, first);
    EXPECT_EQ(&world.tail->body, first);
    Add();
    Add();
    EXPECT_EQ(ListIds(), (Ids{0, 1, 2}));
    for (int32_t id = 0; id < 3; ++id) {
        ASSERT_NE(tb::FindBody(id), nullptr);
        EXPECT_EQ(tb::FindBody(id)->id, id);
    }
    EXPECT_EQ(tb::FindBody(3), nullptr);
    EXPECT_EQ(tb::FindBody(-1), nullptr);
    EXPECT_EQ(tb::NextBodyId(), 3);
}

TEST_F(WorldRegistry, GroupIdIsTheCounterOfTheAddCall) {
    std::vector<RigitBody*> a = AddGroup(2);
    std::vector<RigitBody*> b = AddGroup(3);
    for (RigitBody* body : a) EXPECT_EQ(body->groupId, 0);
    for (RigitBody* body : b) EXPECT_EQ(body->groupId, 1);
    EXPECT_EQ(world.groupCounter, 2);
}

struct DeleteCase {
    const char* name;
    int bodies;
    std::vector<int32_t> marked;
    std::vector<int32_t> survivors;
    int32_t nextId;  // id of the next appended body
};

// Printed by name: the raw bytes of the record include padding.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class WorldDelete : public WorldRegistry, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(WorldDelete, RemovesMarkedBodiesAndRepairsTheList) {
    const DeleteCase& c = GetParam();
    // Bodies are numbered from 0 in order of adding, so the marked ids are also positions in the
    // list.
    for (int i = 0; i < c.bodies; ++i) Add();
    for (int32_t id : c.marked) Mark(id);
    tb::DeleteMarked();
    EXPECT_EQ(ListIds(), c.survivors);
    for (int32_t id : c.marked) EXPECT_EQ(tb::FindBody(id), nullptr);
    for (int32_t id : c.survivors) EXPECT_NE(tb::FindBody(id), nullptr);
    RigitBody* fresh = Add();
    EXPECT_EQ(fresh->id, c.nextId);
    EXPECT_EQ(tb::FindBody(c.nextId), fresh);
}

// In each case the next id is the last survivor's id plus one, or 0 when none is left. Deleting
// the tail of 0, 1, 2 therefore frees id 2 for reuse, while deleting the head or the middle leaves
// the next id at 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldDelete,
    ::testing::Values(
        DeleteCase{"NoneMarked", 3, {}, {0, 1, 2}, 3},
        DeleteCase{"Head", 3, {0}, {1, 2}, 3},
        DeleteCase{"Tail", 3, {2}, {0, 1}, 2},
        DeleteCase{"Middle", 3, {1}, {0, 2}, 3},
        DeleteCase{"HeadAndTail", 4, {0, 3}, {1, 2}, 3},
        DeleteCase{"OnlyBody", 1, {0}, {}, 0},
        DeleteCase{"All", 3, {0, 1, 2}, {}, 0},
        DeleteCase{"EmptyWorld", 0, {}, {}, 0}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// After a middle deletion bodyCount equals a live id; a new body must not
// take it, and one call's bodies must still get consecutive ids.
TEST_F(WorldRegistry, IdsAfterDeletionNeverCollideAndStayConsecutivePerCall) {
    AddGroup(3);  // 0, 1, 2
    Mark(1);
    tb::DeleteMarked();
    // Bodies 0 and 2 are left, so the count is 2 while id 2 is in use. Numbering by count would
    // give out 2 twice; the next id is 3, and the new group gets 3, 4 and 5.
    ASSERT_EQ(world.bodyCount, 2);
    const int32_t firstNew = tb::NextBodyId();
    std::vector<RigitBody*> added = AddGroup(3);
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(added[i]->id, firstNew + static_cast<int32_t>(i));
        EXPECT_EQ(tb::FindBody(added[i]->id), added[i]) << "id " << added[i]->id << " shared";
    }
    EXPECT_EQ(ListIds(), (Ids{0, 2, 3, 4, 5}));
    // Delete around the new bodies and add again: ids stay unique.
    Mark(0);
    Mark(3);
    Mark(5);
    tb::DeleteMarked();
    AddGroup(2);
    std::vector<int32_t> ids = ListIds();
    // After the second deletion 2 and 4 are left, so the new pair gets 5 and 6. Id 5 is used
    // again, which is allowed because its former owner is gone.
    EXPECT_EQ(ids, (Ids{2, 4, 5, 6}));
    for (int32_t id : ids) EXPECT_EQ(tb::FindBody(id)->id, id);
}

TEST_F(WorldRegistry, ClearRestartsIdsButGroupsContinue) {
    AddGroup(2);
    AddGroup(1);
    world.joints.push_back({});
    tb::ClearWorld();
    EXPECT_EQ(ListIds(), Ids{});
    EXPECT_TRUE(world.joints.empty());
    // Two groups were added, so the counter stands at 2 and clearing leaves it there. The next
    // group is number 2 although its bodies are numbered from 0 again.
    EXPECT_EQ(world.groupCounter, 2);
    std::vector<RigitBody*> again = AddGroup(2);
    EXPECT_EQ(again[0]->id, 0);
    EXPECT_EQ(again[1]->id, 1);
    EXPECT_EQ(again[0]->groupId, 2);
    EXPECT_EQ(again[1]->groupId, 2);
    tb::ClearWorld();
    tb::ClearWorld();  // on an empty world: nothing changes
    EXPECT_EQ(ListIds(), Ids{});
    EXPECT_EQ(world.groupCounter, 3);
}

// The other fields are zeroed. The tests give each joint its own restLength as a label, to tell
// which joints are left.
tb::JointRecord JointBetween(RigitBody* a, RigitBody* b, float restLength) {
    tb::JointRecord j{};
    j.bodyA = a;
    j.bodyB = b;
    j.restLength = restLength;
    return j;
}

TEST_F(WorldRegistry, DeletingDropsPlayerHandAndJointsThatNameTheFreedBody) {
    RigitBody* b0 = Add();
    RigitBody* b1 = Add();
    RigitBody* b2 = Add();
    // The joints name b1 as first body, as second body and as both. Deleting b1 must drop labels
    // 1, 2 and 5 and leave 3, 4 and 6, including the joint of b0 with itself.
    world.joints = {JointBetween(b0, b1, 1), JointBetween(b1, b2, 2), JointBetween(b0, b2, 3),
                    JointBetween(b2, b0, 4), JointBetween(b1, b1, 5), JointBetween(b0, b0, 6)};
    world.playerBody = b1;
    world.hand.heldBody = b1;
    Mark(1);
    tb::DeleteMarked();
    EXPECT_EQ(world.playerBody, nullptr);
    EXPECT_EQ(world.hand.heldBody, nullptr);
    // The survivors' joints keep their order.
    ASSERT_EQ(world.joints.size(), 3u);
    EXPECT_EQ(world.joints[0].restLength, 3);
    EXPECT_EQ(world.joints[1].restLength, 4);
    EXPECT_EQ(world.joints[2].restLength, 6);
}

// The counterpart of the test above: the freed body is named by nothing, so the player, the hand
// and the joint must all come through with the same pointers.
TEST_F(WorldRegistry, DeletingOtherBodiesKeepsPlayerHandAndTheirJoints) {
    RigitBody* b0 = Add();
    RigitBody* b1 = Add();
    Add();
    world.joints = {JointBetween(b0, b1, 1)};
    world.playerBody = b0;
    world.hand.heldBody = b1;
    Mark(2);
    tb::DeleteMarked();
    EXPECT_EQ(world.playerBody, b0);
    EXPECT_EQ(world.hand.heldBody, b1);
    EXPECT_EQ(world.joints.size(), 1u);
}

TEST_F(WorldRegistry, ClearingDropsPlayerAndHeldBody) {
    RigitBody* b0 = Add();
    RigitBody* b1 = Add();
    world.joints = {JointBetween(b0, b1, 1)};
    world.playerBody = b0;
    world.hand.heldBody = b1;
    // Clearing frees each body without any being marked, so the player, the held body and the
    // joints have to be dropped here as well, or they would point to freed memory.
    tb::ClearWorld();
    EXPECT_EQ(world.playerBody, nullptr);
    EXPECT_EQ(world.hand.heldBody, nullptr);
    EXPECT_TRUE(world.joints.empty());
}

// FindBody keeps an index of the list by id. Whatever happened to the
// list since the last search, it must find what a walk of the list finds,
// for every live id and for the ids around them.
RigitBody* WalkTo(int32_t id) {
    for (RigitNode* n = world.head; n; n = n->next) {
        if (n->body.id == id) return &n->body;
    }
    return nullptr;
}

void ExpectFindMatchesWalk(const std::string& after) {
    std::vector<int32_t> probes = {-1, 0, 1, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max()};
    for (const RigitNode* n = world.head; n; n = n->next) {
        for (int64_t near = int64_t{n->body.id} - 1; near <= int64_t{n->body.id} + 1; ++near) {
            if (near >= std::numeric_limits<int32_t>::min() && near <= std::numeric_limits<int32_t>::max()) {
                probes.push_back(static_cast<int32_t>(near));
            }
        }
    }
    for (int32_t id : probes) EXPECT_EQ(tb::FindBody(id), WalkTo(id)) << "id " << id << " after " << after;
}

TEST_F(WorldRegistry, FindBodyFindsWhatAWalkFindsAfterEveryChange) {
    auto deleteIds = [](std::vector<int32_t> ids) {
        for (int32_t id : ids) Mark(id);
        tb::DeleteMarked();
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"three added", [] { AddGroup(3); }},
        {"two more added", [] { AddGroup(2); }},
        {"a middle body deleted", [&] { deleteIds({1}); }},
        {"four added after the gap", [] { AddGroup(4); }},
        {"the first and the last deleted", [&] { deleteIds({0, 8}); }},
        {"one added", [] { AddGroup(1); }},
        {"the bodies from the fourth on removed", [] { tb::RemoveBodiesFrom(world.head->next->next->next); }},
        {"two added", [] { AddGroup(2); }},
        {"every body deleted", [&] {
             std::vector<int32_t> all;
             for (const RigitNode* n = world.head; n; n = n->next) all.push_back(n->body.id);
             deleteIds(all);
         }},
        {"two added to the emptied list", [] { AddGroup(2); }},
        {"cleared", [] { tb::ClearWorld(); }},
        {"five added after clearing", [] { AddGroup(5); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        ExpectFindMatchesWalk(what);
    }
}

// Ids near the largest: the one after it wraps to the smallest, so the ids
// stop growing along the list, and searching by id must not lose a body.
TEST_F(WorldRegistry, FindBodyFindsEveryBodyWhenTheIdsWrap) {
    Add()->id = std::numeric_limits<int32_t>::max() - 1;
    ExpectFindMatchesWalk("an id just below the largest");
    RigitBody* largest = Add();
    RigitBody* wrapped = Add();
    EXPECT_EQ(largest->id, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(wrapped->id, std::numeric_limits<int32_t>::min());
    ExpectFindMatchesWalk("the ids wrapped");
    EXPECT_EQ(tb::FindBody(std::numeric_limits<int32_t>::min()), wrapped);
    Mark(std::numeric_limits<int32_t>::min());
    tb::DeleteMarked();
    ExpectFindMatchesWalk("the wrapped body deleted");
    EXPECT_EQ(tb::FindBody(std::numeric_limits<int32_t>::max()), largest);
}

// A state load replaces every node; a body found before must not be
// served from the index afterwards.
TEST_F(WorldRegistry, FindBodyFollowsAStateLoad) {
    for (int k = 0; k < 4; ++k) tbtest::AddSample("cube10.mqo", {30.0f * k, 20.0f, 0.0f});
    const std::vector<uint8_t> saved = tbtest::SaveState();
    ExpectFindMatchesWalk("four added");
    Mark(1);
    tb::DeleteMarked();
    AddGroup(2);
    ExpectFindMatchesWalk("changes before the load");
    ASSERT_EQ(TBX_OK, tbtest::LoadState(saved));
    ExpectFindMatchesWalk("the load");
    EXPECT_NE(tb::FindBody(1), nullptr);
    EXPECT_EQ(tb::FindBody(4), nullptr);
}

}  // namespace
