// The groups of the threaded step must be closed: no body's box reaches
// the box of a body in another group or in none, and every awake body is
// in a group. Checked on hand-made bodies after a first grouping and after
// the groups are formed again because a body ran out of room, woke, or
// was moved next to another group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dynamics/place_body.h"
#include "step/body_groups.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using tb::Vec3f;

class BodyGroupsTest : public tbtest::WorldTest {
protected:
    tb::RigitBody& Body(int32_t i) { return groups.nodes[static_cast<std::size_t>(i)]->body; }

    // What the threaded step does at its start: the groups of the last
    // step are checked and formed again where they no longer hold.
    void GroupAgain() {
        const tb::GroupsState state = tb::CheckGroups(tb::world, groups, 1);
        if (state == tb::GroupsState::Some && tb::RegroupBodies(groups)) return;
        if (state == tb::GroupsState::Hold) return;
        ASSERT_TRUE(tb::GroupBodies(tb::world, groups));
    }

    // The boxes of bodies i and j meet (the grouping's own reach).
    bool BoxesMeet(int32_t i, int32_t j) const {
        const double limit = groups.reach[i] + groups.reach[j];
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(groups.centre[3 * i + a] - groups.centre[3 * j + a]) > limit) return false;
        }
        return true;
    }

    void ExpectClosed(const std::string& after) {
        const int32_t n = static_cast<int32_t>(groups.nodes.size());
        for (int32_t i = 0; i < n; ++i) {
            if (!tb::IsAsleep(Body(i))) EXPECT_GE(groups.groupOf[i], 0) << "awake body " << i << " after " << after;
            for (int32_t j = 0; j < n; ++j) {
                if (i == j || groups.groupOf[i] < 0 || groups.groupOf[i] == groups.groupOf[j]) continue;
                EXPECT_FALSE(BoxesMeet(i, j)) << "bodies " << i << " and " << j << " in different groups after "
                                              << after;
            }
        }
    }

    tb::BodyGroups groups;
};

// Three heaps far apart (bodies 0-2 at x = 0, 3-4 at x = 100, 5 at
// x = 200) and a sleeping cube (6) at x = 300; each change below is made
// after the groups of the last one, and the groups formed again must stay
// closed.
TEST_F(BodyGroupsTest, GroupsFormedAgainStayClosed) {
    const Vec3f at[] = {{0, 5, 0}, {0, 16, 0}, {11, 5, 0}, {100, 5, 0}, {100, 16, 0}, {200, 5, 0}, {300, 5, 0}};
    for (const Vec3f& p : at) tbtest::AppendBoxBody(p, 5);
    tb::world.head->next->next->next->next->next->next->body.restFrames = 1000;
    ASSERT_TRUE(tb::GroupBodies(tb::world, groups));
    ExpectClosed("the first grouping");
    EXPECT_EQ(tb::GroupCount(groups), 3);
    EXPECT_EQ(groups.groupOf[6], -1) << "a sleeping body alone is in no group";

    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a body moved out of its room, still by its heap", [&] { tb::PlaceBody(Body(1), {0, 17, 1}, {0, 0, 0}); }},
        {"a body moved out of its heap into the open", [&] { tb::PlaceBody(Body(2), {50, 5, 0}, {0, 0, 0}); }},
        {"that body moved on next to the second heap", [&] { tb::PlaceBody(Body(2), {89, 5, 0}, {0, 0, 0}); }},
        {"a body of the second heap moved next to the third", [&] { tb::PlaceBody(Body(4), {190, 5, 0}, {0, 0, 0}); }},
        {"the sleeping body woken where it lies", [&] { Body(6).restFrames = 0; }},
        {"the woken body moved next to the third heap", [&] { tb::PlaceBody(Body(6), {211, 5, 0}, {0, 0, 0}); }},
        {"the first heap's bodies spread apart", [&] {
             tb::PlaceBody(Body(0), {-60, 5, 0}, {0, 0, 0});
             tb::PlaceBody(Body(1), {0, 5, -60}, {0, 0, 0});
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        GroupAgain();
        ExpectClosed(what);
    }
    // Bodies that now reach each other share a group: 2 with 3, and 4, 5
    // and 6 in a chain.
    EXPECT_EQ(groups.groupOf[3], groups.groupOf[2]);
    EXPECT_EQ(groups.groupOf[5], groups.groupOf[4]);
    EXPECT_EQ(groups.groupOf[6], groups.groupOf[4]);
}

}  // namespace
