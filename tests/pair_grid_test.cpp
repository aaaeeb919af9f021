// The pair grid may leave out only pairs whose bounding spheres cannot
// overlap: checked against the pair loop's own float sphere test on
// crowded random worlds, with bodies right at the touching distance, moved
// by up to the allowed slack, changed behind the grid's back between syncs,
// and outliers (huge, far away, not a number).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "collision/pair_grid.h"
#include "math/reference_loops.h"
#include "support/body_maker.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 7) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * (Next() / 4294967296.0f); }

private:
    uint64_t state_;
};

// CollidePair's sphere test, as it computes it.
bool SpheresOverlap(const tb::RigitBody& a, const tb::RigitBody& b) {
    const float reach = a.radius + b.radius;
    return tb::LengthSquared(a.position - b.position) < reach * reach;
}

std::vector<tb::RigitBody*> Bodies() {
    std::vector<tb::RigitBody*> out;
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) out.push_back(&n->body);
    return out;
}

// Every body that the query must offer is offered, in order, once, and
// never the querying body itself.
void ExpectQueryCovers(const tb::PairGrid& grid, int32_t index, tb::PartnerSet set,
                       const std::vector<int32_t>& offered, const char* when) {
    ASSERT_TRUE(std::is_sorted(offered.begin(), offered.end())) << when;
    ASSERT_TRUE(std::adjacent_find(offered.begin(), offered.end()) == offered.end()) << when;
    ASSERT_TRUE(std::find(offered.begin(), offered.end(), index) == offered.end()) << when;
    const std::vector<tb::RigitBody*> bodies = Bodies();
    const tb::RigitBody& a = *bodies[index];
    for (int32_t j = 0; j < static_cast<int32_t>(bodies.size()); ++j) {
        if (j == index) continue;
        const tb::RigitBody& b = *bodies[j];
        if (set == tb::PartnerSet::Awake && tb::IsAsleep(b)) continue;
        if (!SpheresOverlap(a, b)) continue;
        ASSERT_TRUE(std::binary_search(offered.begin(), offered.end(), j))
            << when << ": body " << j << " overlaps body " << index << " but is not offered";
    }
    (void)grid;
}

// Places body b so that its sphere meets a's at the touching distance,
// scaled by factor, along a random axis direction.
void PlaceAtTouch(Rng& rng, const tb::RigitBody& a, tb::RigitBody& b, float factor) {
    const float d = (a.radius + b.radius) * factor;
    tb::Vec3f offset{0, 0, 0};
    const int axis = rng.Below(3);
    const float sign = rng.Below(2) ? 1.0f : -1.0f;
    (axis == 0 ? offset.x : axis == 1 ? offset.y : offset.z) = sign * d;
    b.position = a.position + offset;
}

void BuildCrowd(Rng& rng, int count) {
    for (int k = 0; k < count; ++k) {
        // Mostly one size, some larger, a few far larger (outliers).
        const int kind = rng.Below(20);
        const float half = kind < 15 ? 1.0f : kind < 19 ? rng.Uniform(0.3f, 3.0f) : 40.0f;
        tbtest::AppendBoxBody({rng.Uniform(-15, 15), rng.Uniform(0, 20), rng.Uniform(-15, 15)}, half);
    }
    std::vector<tb::RigitBody*> bodies = Bodies();
    for (tb::RigitBody* b : bodies) {
        if (rng.Below(3) == 0) b->restFrames = 31;
    }
    // Pairs right at the touching distance, a hair inside and outside.
    for (int k = 0; k + 1 < count; k += 3) {
        const float factors[] = {0.9999999f, 1.0f, 1.0000001f, 0.99999f};
        PlaceAtTouch(rng, *bodies[k], *bodies[k + 1], factors[rng.Below(4)]);
    }
}

class PairGridTest : public tbtest::WorldTest {};

TEST_F(PairGridTest, OffersEveryOverlappingBodyOnCrowdedWorlds) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        tb::ResetWorld();
        Rng rng(seed);
        BuildCrowd(rng, 40 + rng.Below(80));
        tb::PairGrid grid;
        std::vector<int32_t> offered;
        for (int round = 0; round < 4; ++round) {
            tb::SyncPairGrid(grid, tb::world);
            const int32_t n = static_cast<int32_t>(Bodies().size());
            for (int32_t i = 0; i < n; ++i) {
                for (tb::PartnerSet set : {tb::PartnerSet::All, tb::PartnerSet::Awake}) {
                    tb::QueryPartners(grid, i, set, -1, offered);
                    ExpectQueryCovers(grid, i, set, offered, "fresh query");
                }
            }
            // Behind the grid's back, as the joints, the player phase and
            // the setters do between loops: moves, wake-ups, sleep.
            for (tb::RigitBody* b : Bodies()) {
                if (rng.Below(4) == 0) {
                    b->position = b->position + tb::Vec3f{rng.Uniform(-3, 3), rng.Uniform(-3, 3),
                                                          rng.Uniform(-3, 3)};
                }
                if (rng.Below(5) == 0) b->restFrames = b->restFrames > 30 ? 0 : 31;
            }
            if (round == 2) tbtest::AppendBoxBody({0, 5, 0}, 1.0f);
        }
    }
}

TEST_F(PairGridTest, AQueryCoversItsBodyWithinTheSlack) {
    int checked = 0;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        tb::ResetWorld();
        Rng rng(seed);
        BuildCrowd(rng, 60);
        tb::PairGrid grid;
        tb::SyncPairGrid(grid, tb::world);
        std::vector<tb::RigitBody*> bodies = Bodies();
        const int32_t n = static_cast<int32_t>(bodies.size());
        std::vector<int32_t> offered;
        for (int32_t i = 0; i < n; ++i) {
            tb::RigitBody& a = *bodies[i];
            tb::RigitBody& b = *bodies[(i + 1 + rng.Below(n - 1)) % n];
            // A partner at the touching distance beyond the point that the
            // body will move to: as far along one axis as the query allows.
            const tb::Vec3f before = a.position;
            const tb::Vec3f keep = b.position;
            const float slack = static_cast<float>(grid.slack);
            const float sign = rng.Below(2) ? 1.0f : -1.0f;
            const int axis = rng.Below(3);
            tb::Vec3f dir{0, 0, 0};
            (axis == 0 ? dir.x : axis == 1 ? dir.y : dir.z) = sign;
            const tb::Vec3f after = before + slack * dir;
            const float touch[] = {0.9999999f, 1.0f, 1.0000001f, 1.0000002f};
            b.position = after + ((a.radius + b.radius) * touch[rng.Below(4)]) * dir;
            tb::SyncPairGrid(grid, tb::world);

            const tb::PartnerQuery query =
                tb::QueryPartners(grid, i, tb::PartnerSet::All, -1, offered);
            a.position = after;
            tb::UpdateGridEntry(grid, i);
            // Rounding may carry the move a hair too far: the query then
            // rightly asks to be redone.
            if (tb::QueryStillCovers(grid, i, query) && SpheresOverlap(a, b)) {
                ++checked;
                ExpectQueryCovers(grid, i, tb::PartnerSet::All, offered, "after a move");
            }
            a.position = before;
            b.position = keep;
            tb::SyncPairGrid(grid, tb::world);
        }
    }
    EXPECT_GT(checked, 100);
}

TEST_F(PairGridTest, OutliersAreOfferedToEveryQuery) {
    struct Case {
        const char* what;
        tb::Vec3f position;
        float radius;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"a huge body", {0, 0, 0}, 1000.0f},
        {"a body beyond the grid's range", {3.0e6f, 0, 0}, 1.0f},
        {"a position that is not a number", {nan, 0, 0}, 1.0f},
        {"an infinite radius", {500, 0, 0}, inf},
        {"a radius that is not a number", {0, 0, 0}, nan},
        {"a negative radius", {0, 0, 0}, -1.0f},
    };
    for (const Case& c : cases) {
        tb::ResetWorld();
        for (int k = 0; k < 30; ++k) tbtest::AppendBoxBody({3.0f * (k % 6), 0, 3.0f * (k / 6)}, 1.0f);
        tb::RigitBody& odd = tbtest::AppendBoxBody({0, 0, 0}, 1.0f)->body;
        odd.position = c.position;
        odd.radius = c.radius;
        tb::PairGrid grid;
        tb::SyncPairGrid(grid, tb::world);
        std::vector<int32_t> offered;
        const int32_t last = static_cast<int32_t>(Bodies().size()) - 1;
        for (int32_t i = 0; i < last; ++i) {
            tb::QueryPartners(grid, i, tb::PartnerSet::All, -1, offered);
            EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), last))
                << c.what << ": not offered to body " << i;
        }
        // Its own turn visits everyone.
        tb::QueryPartners(grid, last, tb::PartnerSet::All, -1, offered);
        EXPECT_EQ(offered.size(), static_cast<std::size_t>(last)) << c.what;
    }
}

// More partners than a query gathers before it flushes and more than it
// orders by counting, and bodies moved across cells between queries, as
// the turns move them. The grid's copy of the sphere test agrees with the
// bodies' own.
TEST_F(PairGridTest, CrowdsDenserThanAQueryGathersAtOnceAreOfferedWhole) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        tb::ResetWorld();
        Rng rng(seed);
        const int count = 150 + rng.Below(150);
        for (int k = 0; k < count; ++k) {
            tbtest::AppendBoxBody({rng.Uniform(-2, 2), rng.Uniform(0, 4), rng.Uniform(-2, 2)},
                                  1.0f);
        }
        std::vector<tb::RigitBody*> bodies = Bodies();
        for (tb::RigitBody* b : bodies) {
            if (rng.Below(3) == 0) b->restFrames = 31;
        }
        tb::PairGrid grid;
        tb::SyncPairGrid(grid, tb::world);
        std::vector<int32_t> offered;
        std::size_t most = 0;
        for (int32_t i = 0; i < count; ++i) {
            for (tb::PartnerSet set : {tb::PartnerSet::All, tb::PartnerSet::Awake}) {
                const int32_t after = rng.Below(4) == 0 ? rng.Below(count) - 1 : -1;
                tb::QueryPartners(grid, i, set, after, offered);
                most = std::max(most, offered.size());
                ASSERT_TRUE(std::is_sorted(offered.begin(), offered.end()));
                ASSERT_TRUE(std::adjacent_find(offered.begin(), offered.end()) == offered.end());
                for (int32_t j = after + 1; j < count; ++j) {
                    if (j == i) continue;
                    if (set == tb::PartnerSet::Awake && tb::IsAsleep(*bodies[j])) continue;
                    if (!SpheresOverlap(*bodies[i], *bodies[j])) continue;
                    ASSERT_TRUE(std::binary_search(offered.begin(), offered.end(), j))
                        << "seed " << seed << ": body " << j << " not offered to " << i;
                }
            }
            // A move of a few cells, told to the grid at once.
            const int32_t m = rng.Below(count);
            tb::RigitBody& moved = *bodies[m];
            const tb::Vec3f step{rng.Uniform(-12, 12), rng.Uniform(-12, 12), rng.Uniform(-12, 12)};
            moved.position = moved.position + step;
            if (rng.Below(5) == 0) moved.restFrames = moved.restFrames > 30 ? 0 : 31;
            tb::UpdateGridEntry(grid, m);
            for (int32_t j = 0; j < count; ++j) {
                ASSERT_EQ(tb::SpheresOverlapNow(grid, i, j),
                          SpheresOverlap(*bodies[i], *bodies[j]));
            }
        }
        EXPECT_GT(most, 128u);  // past the gathering buffer
    }
}

// A sleeping body's turn needs only the awake bodies near it: a few awake
// bodies far away, and one that wanders through the sleeping crowd, into
// and out of the regions the grid keeps count of awake bodies in.
TEST_F(PairGridTest, SleepingBodiesAreOfferedTheAwakeBodyWanderingAmongThem) {
    for (int k = 0; k < 64; ++k) {
        const tb::Vec3f at{3.0f * (k % 8) - 12, 3.0f * (k / 32), 3.0f * ((k / 8) % 4) - 6};
        tbtest::AppendBoxBody(at, 1.0f);
    }
    for (int k = 0; k < 12; ++k) tbtest::AppendBoxBody({5000.0f + 4 * k, 0, -3000.0f}, 1.0f);
    tb::RigitBody& wanderer = tbtest::AppendBoxBody({-40, 1, 0}, 1.0f)->body;
    std::vector<tb::RigitBody*> bodies = Bodies();
    for (int k = 0; k < 64; ++k) bodies[k]->restFrames = 31;
    const int32_t last = static_cast<int32_t>(bodies.size()) - 1;
    tb::PairGrid grid;
    tb::SyncPairGrid(grid, tb::world);
    std::vector<int32_t> offered;
    int met = 0;
    for (int move = 0; move < 160; ++move) {
        wanderer.position =
            tb::Vec3f{-40.0f + 0.5f * move, 1.0f + 0.01f * move, 0.3f * (move % 7) - 1};
        tb::UpdateGridEntry(grid, last);
        for (int32_t i = 0; i < 64; ++i) {
            tb::QueryPartners(grid, i, tb::PartnerSet::Awake, -1, offered);
            ExpectQueryCovers(grid, i, tb::PartnerSet::Awake, offered, "a sleeping body's turn");
            if (SpheresOverlap(*bodies[i], wanderer)) ++met;
        }
    }
    EXPECT_GT(met, 100);
}

TEST_F(PairGridTest, AQueryAfterAnIndexOffersOnlyLaterBodies) {
    for (int k = 0; k < 10; ++k) tbtest::AppendBoxBody({0.5f * k, 0, 0}, 1.0f);
    tb::PairGrid grid;
    tb::SyncPairGrid(grid, tb::world);
    std::vector<int32_t> offered;
    tb::QueryPartners(grid, 4, tb::PartnerSet::All, 6, offered);
    EXPECT_EQ(offered, (std::vector<int32_t>{7, 8, 9}));
}

// The query's reach test in lanes and its plain form offer the same
// partners, bit for bit the same test, on crowds with bodies placed a few
// float steps either side of the reach along each axis.
TEST_F(PairGridTest, TheReachTestInLanesOffersWhatThePlainTestOffers) {
    int nearEdge = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        tb::ResetWorld();
        Rng rng(seed);
        BuildCrowd(rng, 50 + rng.Below(60));
        tb::PairGrid grid;
        tb::SyncPairGrid(grid, tb::world);
        std::vector<tb::RigitBody*> bodies = Bodies();
        const int32_t count = static_cast<int32_t>(bodies.size());
        // Every third pair: b at the query's reach from a, give or take a
        // few float steps, along one axis.
        for (int32_t k = 0; k + 1 < count; k += 3) {
            tb::RigitBody& a = *bodies[k];
            tb::RigitBody& b = *bodies[k + 1];
            const double reach = (static_cast<double>(a.radius) + b.radius) * (1 + 1e-5) + 1e-9 + grid.slack;
            const int axis = rng.Below(3);
            const double sign = rng.Below(2) ? 1.0 : -1.0;
            const float from = axis == 0 ? a.position.x : axis == 1 ? a.position.y : a.position.z;
            float at = static_cast<float>(from + sign * reach);
            for (int step = rng.Below(5) - 2; step != 0; step += step > 0 ? -1 : 1) {
                at = std::nextafter(at, step > 0 ? std::numeric_limits<float>::infinity()
                                                 : -std::numeric_limits<float>::infinity());
            }
            b.position = axis == 0 ? tb::Vec3f{at, a.position.y, a.position.z}
                         : axis == 1 ? tb::Vec3f{a.position.x, at, a.position.z}
                                     : tb::Vec3f{a.position.x, a.position.y, at};
            ++nearEdge;
        }
        tb::SyncPairGrid(grid, tb::world);
        std::vector<int32_t> inLanes, plain;
        for (int32_t i = 0; i < count; ++i) {
            for (tb::PartnerSet set : {tb::PartnerSet::All, tb::PartnerSet::Awake}) {
                for (int32_t after : {-1, i / 2, i}) {
                    tb::QueryPartners(grid, i, set, after, inLanes);
                    tb::SetReferenceLoops(true);
                    tb::QueryPartners(grid, i, set, after, plain);
                    tb::SetReferenceLoops(false);
                    ASSERT_EQ(inLanes, plain) << "seed " << seed << ", body " << i << ", after " << after;
                }
            }
        }
    }
    EXPECT_GT(nearEdge, 100);
}

}  // namespace
