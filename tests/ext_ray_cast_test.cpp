// The host's ray cast: the nearest body along a segment, by the hand's own
// segment test; masks; any direction length; misses and bad arguments.
#include <cmath>
#include <limits>

#include "geom/geometry.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

using tbtest::WorldTest;

// Three cubes of side 10 in a row along -x from x = 0, at y 30.
class RayCastTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        for (int i = 0; i < 3; ++i) tbtest::AddSample("cube10.mqo", {-30.0f - 30.0f * i, 30, 0});
    }
    int Cast(int mask, double* distance = nullptr, double* point = nullptr) {
        const double origin[3] = {0, 30, 0};
        const double direction[3] = {-1, 0, 0};
        int id = -5;
        const int result = TBX_RayCast(origin, direction, 500, mask, &id, distance, point);
        EXPECT_EQ(result, id >= 0 ? 1 : 0);
        return id;
    }
};

TEST_F(RayCastTest, HitsTheNearestBodyWhereTheSegmentEntersIt) {
    double distance = 0, point[3] = {0, 0, 0};
    EXPECT_EQ(Cast(0, &distance, point), 0);
    EXPECT_NEAR(distance, 25.0, 1e-3);
    EXPECT_NEAR(point[0], -25.0, 1e-3);
    EXPECT_NEAR(point[1], 30.0, 1e-3);
    EXPECT_NEAR(point[2], 0.0, 1e-3);
    // The distance is the true length from the origin to the point.
    EXPECT_DOUBLE_EQ(distance, std::fabs(point[0]));
}

TEST_F(RayCastTest, MaskBitsLeaveOutImmovableAsleepAndPlayerBodies) {
    TB_SetRigit_m_and_f(0, 100, 0.05);
    EXPECT_EQ(Cast(0), 0);
    EXPECT_EQ(Cast(TBX_RAY_SKIP_IMMOVABLE), 1);
    TB_SetRigitPlayer(1);
    EXPECT_EQ(Cast(TBX_RAY_SKIP_PLAYER), 0);
    EXPECT_EQ(Cast(TBX_RAY_SKIP_IMMOVABLE | TBX_RAY_SKIP_PLAYER), 2);
    tb::FindBody(2)->restFrames = tb::kSleepFrames + 1;
    EXPECT_EQ(Cast(TBX_RAY_SKIP_IMMOVABLE | TBX_RAY_SKIP_PLAYER), 2);
    EXPECT_EQ(Cast(TBX_RAY_SKIP_IMMOVABLE | TBX_RAY_SKIP_PLAYER | TBX_RAY_SKIP_ASLEEP), -1);
    tb::FindBody(0)->restFrames = tb::kSleepFrames + 1;
    EXPECT_EQ(Cast(TBX_RAY_SKIP_ASLEEP), 1);  // only the sleeping bodies left out
}

TEST_F(RayCastTest, DirectionLengthDoesNotMatterAndTheSegmentEndsAtMaxDistance) {
    const double origin[3] = {0, 30, 0};
    int id = -5;
    double d1 = 0, d2 = 0, p1[3], p2[3];
    const double small[3] = {-1e-20, 0, 0};
    const double large[3] = {-1e300, 0, 0};
    EXPECT_EQ(TBX_RayCast(origin, small, 500, 0, &id, &d1, p1), 1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(TBX_RayCast(origin, large, 500, 0, &id, &d2, p2), 1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(p1[0], p2[0]);
    // Short of the first face: nothing, id -1 and zeros.
    EXPECT_EQ(TBX_RayCast(origin, small, 24, 0, &id, &d1, p1), 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(d1, 0.0);
    EXPECT_EQ(p1[0], 0.0);
    // Away from the bodies.
    const double up[3] = {0, 1, 0};
    EXPECT_EQ(TBX_RayCast(origin, up, 1e30, 0, &id, nullptr, nullptr), 0);
    EXPECT_EQ(id, -1);
}

TEST_F(RayCastTest, FindsWhatTheHandPicksAtTheSameDistance) {
    // The hand at yaw 0, pitch 0 looks along -x, 200 long; a release step
    // sets its distance, a pick step picks.
    const TB_Vec3d origin = {0, 30, 0};
    TB_SetRigitHand(&origin, 0, 0, 0, 0, 0, 0, 0);
    TB_Oparation();
    TB_SetRigitHand(&origin, 0, 0, 0, 0, 1, 0, 0);
    // Before the step moves anything: the same segment test as the pick.
    const double o[3] = {0, 30, 0};
    const double dir[3] = {-1, 0, 0};
    int id = -5;
    double point[3];
    ASSERT_EQ(TBX_RayCast(o, dir, 200, TBX_RAY_SKIP_IMMOVABLE | TBX_RAY_SKIP_PLAYER, &id, nullptr,
                          point),
              1);
    TB_Oparation();
    int held = -1;
    double handDistance = 0;
    TB_GetRigitHand(&held, &handDistance);
    EXPECT_EQ(held, id);
    const tb::Vec3f hit = {static_cast<float>(point[0]), static_cast<float>(point[1]),
                           static_cast<float>(point[2])};
    EXPECT_EQ(handDistance, static_cast<double>(tb::FastDistance(hit, {0, 30, 0})));
}

TEST_F(RayCastTest, BadArgumentsReturnAnErrorAndNoBody) {
    const double origin[3] = {0, 30, 0};
    const double dir[3] = {-1, 0, 0};
    const double zero[3] = {0, 0, 0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double nanDir[3] = {nan, 0, 0};
    const double infDir[3] = {-inf, 0, 0};
    const double nanOrigin[3] = {0, nan, 0};
    int id = 7;
    double distance = 7, point[3] = {7, 7, 7};
    EXPECT_EQ(TBX_RayCast(nullptr, dir, 100, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(point[1], 0.0);
    EXPECT_EQ(TBX_RayCast(origin, nullptr, 100, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(origin, zero, 100, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(origin, nanDir, 100, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(origin, infDir, 100, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(nanOrigin, dir, 100, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(origin, dir, 0, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(origin, dir, -5, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_RayCast(origin, dir, nan, 0, &id, &distance, point), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(id, -1);
    // Outputs are optional.
    EXPECT_EQ(TBX_RayCast(origin, dir, 100, 0, nullptr, nullptr, nullptr), 1);
}

TEST_F(WorldTest, RayCastInAnEmptyWorldHitsNothing) {
    const double origin[3] = {0, 30, 0};
    const double dir[3] = {1, -1, 0};
    int id = 3;
    EXPECT_EQ(TBX_RayCast(origin, dir, 1000, 0, &id, nullptr, nullptr), 0);
    EXPECT_EQ(id, -1);
}

}  // namespace
