// The player body: the enlargement when it is chosen, the pull back to its
// orientation every step, that it never sleeps, that a held body touching
// it is dropped, and that a freed or unknown player is never used.
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/mechanics.h"
#include "dynamics/integration.h"
#include "interact/hand.h"
#include "interact/player.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::RigitBody;
using tb::Vec3f;
using tb::world;

int AddCube(Vec3f at) { return tbtest::AddSample("cube10.mqo", at); }

RigitBody& Body(int id) { return *tb::FindBody(id); }

float Distance(Vec3f a, Vec3f b) {
    Vec3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Angle in degrees of the body's x axis from the world x axis, in the
// horizontal plane.
double Heading(const RigitBody& b) {
    return std::atan2(-b.axisX.z, b.axisX.x) * 180 / 3.14159265358979;
}

using Player = tbtest::WorldTest;

TEST_F(Player, ChoosingEnlargesTheTetrahedronWithoutMovingTheMesh) {
    struct EnlargeCase {
        int calls;
        float factor;
    };
    for (const EnlargeCase& c : std::vector<EnlargeCase>{{1, 1.5f}, {2, 2.25f}}) {
        SCOPED_TRACE(c.calls);
        tb::ResetWorld();
        int id = AddCube({0, 30, 0});
        TB_SetGravitySwitch();  // off: only the enlargement could move it
        RigitBody& b = Body(id);
        const RigitBody before = b;

        for (int i = 0; i < c.calls; ++i) TB_SetRigitPlayer(id);
        EXPECT_EQ(world.playerBody, &b);

        EXPECT_NEAR(b.edgeLength, before.edgeLength * c.factor, before.edgeLength * 0.004f);
        EXPECT_LT(Distance(b.position, before.position), 1e-4f);
        for (int k = 0; k < 4; ++k) {
            Vec3f expect = (before.particles[k] - before.position) * c.factor;
            EXPECT_LT(Distance(b.particles[k] - b.position, expect), 0.02f) << "particle " << k;
            EXPECT_EQ(b.previous[k], b.particles[k]) << "particle " << k;
            EXPECT_EQ(world.playerOffsets[k], b.particles[k] - b.position);
        }
        for (int i = 0; i < b.pointCount; ++i) {
            const tb::VertexRecord& v = b.vertices[i];
            EXPECT_LT(Distance(v.world, before.vertices[i].world), 1e-4f) << "vertex " << i;
            // The weights now refer to the larger tetrahedron (old weights
            // would miss by units; the fast height reading leaves a few
            // hundredths).
            Vec3f weighted = {0, 0, 0};
            for (int k = 0; k < 4; ++k) weighted = weighted + b.particles[k] * v.weights.w[k];
            EXPECT_LT(Distance(weighted, v.world), 0.1f) << "vertex " << i;
        }

        // The enlargement carries no velocity into the next step.
        TB_Oparation();
        EXPECT_EQ(b.motion, 0.0f);
    }
}

TEST_F(Player, UnknownIdClearsThePlayerAndChangesNothingElse) {
    int id = AddCube({0, 30, 0});
    TB_SetRigitPlayer(id);
    const RigitBody before = Body(id);
    Vec3f offsets[4];
    for (int k = 0; k < 4; ++k) offsets[k] = world.playerOffsets[k];

    TB_SetRigitPlayer(id + 7);
    EXPECT_EQ(world.playerBody, nullptr);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Body(id).particles[k], before.particles[k]);
        EXPECT_EQ(world.playerOffsets[k], offsets[k]);
    }
    EXPECT_EQ(Body(id).edgeLength, before.edgeLength);
    tb::PlayerPhase();  // no player: nothing to do
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Body(id).particles[k], before.particles[k]);
}

TEST_F(Player, PullMovesEachParticleFourPercentTowardItsOffset) {
    int id = AddCube({0, 30, 0});
    TB_SetRigitPlayer(id);
    RigitBody& b = Body(id);
    tb::TurnBodyAboutPoint(b, b.position, {0, 20, 0});
    tb::RestoreShape(b);
    Vec3f targets[4];
    for (int k = 0; k < 4; ++k) targets[k] = b.position + world.playerOffsets[k];
    Vec3f before[4] = {b.particles[0], b.particles[1], b.particles[2], b.particles[3]};

    tb::PlayerPhase();
    EXPECT_EQ(b.restFrames, 0);
    for (int k = 0; k < 4; ++k) {
        // The weights of a particle are close to (1, 0, 0, 0) in its own
        // slot, so its own shift moves it alone, up to rounding.
        Vec3f expect = before[k] + (targets[k] - before[k]) * 0.04f;
        EXPECT_LT(Distance(b.particles[k], expect), 2e-3f) << "particle " << k;
    }
}

TEST_F(Player, KnockedPlayerTurnsBackWithoutBeingPulledAnywhere) {
    // Floating with gravity off, turned 30 degrees about the vertical. The
    // player turns back; an ordinary body keeps its turn.
    for (bool isPlayer : {true, false}) {
        SCOPED_TRACE(isPlayer ? "player" : "ordinary body");
        tb::ResetWorld();
        int id = AddCube({0, 30, 0});
        TB_SetGravitySwitch();
        if (isPlayer) TB_SetRigitPlayer(id);
        RigitBody& b = Body(id);
        tb::TurnBodyAboutPoint(b, b.position, {0, 30, 0});
        tb::RestoreShape(b);
        for (int k = 0; k < 4; ++k) b.previous[k] = b.particles[k];
        tb::RefreshVertices(b);
        Vec3f start = b.position;
        ASSERT_NEAR(Heading(b), 30, 0.5);

        for (int i = 0; i < 300; ++i) TB_Oparation();
        if (isPlayer) {
            EXPECT_NEAR(Heading(b), 0, 1.0);
        } else {
            EXPECT_NEAR(Heading(b), 30, 0.5);
        }
        // Only the small drift of the four shifts in turn; particles
        // travel about 8 units on the way back.
        EXPECT_LT(Distance(b.position, start), 0.5f);
    }
}

TEST_F(Player, PlayerNeverFallsAsleep) {
    int player = AddCube({0, 5.1f, 0});
    int other = AddCube({40, 5.1f, 0});
    TB_SetRigitPlayer(player);
    for (int i = 0; i < 200; ++i) {
        TB_Oparation();
        ASSERT_EQ(Body(player).restFrames, 0) << "step " << i;
    }
    EXPECT_TRUE(tb::IsAsleep(Body(other)));  // a twin at rest sleeps
    EXPECT_NEAR(Body(player).position.y, 5.1f, 0.3f);
}

TEST_F(Player, HeldBodyTouchingThePlayerIsLetGo) {
    // The held cube overlaps the other cube by 0.2 at the start; the step
    // finds the contact and lets go only when the other is the player.
    struct TouchCase {
        bool otherIsPlayer;
        int heldFlag;  // 11 carries, 3 drags
    };
    const std::vector<TouchCase> cases = {{true, 11}, {true, 3}, {false, 11}, {false, 3}};
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.otherIsPlayer << " flag " << c.heldFlag);
        tb::ResetWorld();
        int other = AddCube({0, 5.1f, 0});
        int held = AddCube({-9.8f, 5.1f, 0});
        if (c.otherIsPlayer) TB_SetRigitPlayer(other);
        TB_SetRigitFlag(held, c.heldFlag);
        // Look along -z at the held cube.
        TB_Vec3d origin = {-9.8, 6, 40};
        TB_SetRigitHand(&origin, -90, 0, 0, 0, 0, 1, 0);
        tb::HandPhase();
        TB_SetRigitHand(&origin, -90, 0, 0, 0, 1, 1, 0);
        tb::HandPhase();
        int id = -1;
        double distance = 0;
        TB_GetRigitHand(&id, &distance);
        ASSERT_EQ(id, held);

        TB_SetRigitHand(&origin, -90, 0, 0, 0, 2, 1, 0);
        TB_Oparation();
        TB_GetRigitHand(&id, &distance);
        EXPECT_EQ(id, c.otherIsPlayer ? -1 : held);
    }
}

TEST_F(Player, FreedPlayerIsNeverUsed) {
    int id = AddCube({0, 30, 0});
    AddCube({30, 30, 0});
    TB_SetRigitPlayer(id);
    TB_SetRigitFlag(id, 11 | 4);
    TB_Delete();
    EXPECT_EQ(world.playerBody, nullptr);
    for (int i = 0; i < 3; ++i) TB_Oparation();  // the sanitizers watch this
    EXPECT_EQ(TB_GetRigitNum(), 1);
}

}  // namespace
