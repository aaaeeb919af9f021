// The one world: the body list with its counters, the joint list, the
// player body and the hand, plus the global gravity switch.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"
#include "world/body.h"
#include "world/body_index.h"
#include "world/pair_grid_cache.h"

namespace tb {

// A joint between two bodies, or a body and a fixed world point when
// bodyA and bodyB are the same body (anchorB is then in world space).
struct JointRecord {
    RigitBody* bodyA;
    RigitBody* bodyB;
    int32_t kind;  // 1 rope, anything else rod
    Vec3f anchorA;
    Vec3f anchorB;
    TetraWeights weightsA;
    TetraWeights weightsB;
    float restLength;
    float stiffness;
    uint8_t motor;
};

struct HandState {
    RigitBody* heldBody = nullptr;
    Vec3f grabLocal = {};
    Vec3f grabOffsets[4] = {};
    Vec3f carryTargets[4] = {};
    Vec3f handOrigin = {};
    float handDistance = 0;
    float handYaw = 0;
    float handPitch = 0;
    float handTurn = 0;
    float handTilt = 0;
    int32_t handMode = 0;
    int32_t handSignKeep = 0;
    int32_t handViewTurn = 0;
};

struct BodyWorld {
    RigitNode* head = nullptr;
    RigitNode* tail = nullptr;
    int32_t bodyCount = 0;
    int32_t groupCounter = 0;
    // Bumped whenever nodes join or leave the list (never reset), so that
    // a cache of the list can tell it is unchanged without walking it.
    uint64_t listVersion = 0;
    // FindBody's index of the list by id.
    BodyIndex byId;
    std::vector<JointRecord> joints;
    RigitBody* playerBody = nullptr;
    Vec3f playerOffsets[4] = {};
    HandState hand;
    // The step's candidate-pair cache and its partner list; results never
    // depend on what they hold, and clearing empties them.
    PairGrid pairGrid;
    std::vector<int32_t> pairPartners;

    BodyWorld() = default;
    BodyWorld(const BodyWorld&) = delete;
    BodyWorld& operator=(const BodyWorld&) = delete;
    ~BodyWorld();
};

extern BodyWorld world;
extern bool gravitySwitch;
// The hand point of the current step.
extern Vec3f handPoint;

// Links the node after the tail and gives it the next id and the current
// group id. Ids: one more than the tail's id, or 0 in an empty list. In a
// world without deletions that is bodyCount (0, 1, 2, ...); after a
// deletion it never repeats a live id, and one add call's bodies always
// get consecutive ids.
void AppendBody(RigitNode* node);
// The id the next appended body will receive.
int32_t NextBodyId();
// First body in list order with this id, or nullptr.
RigitBody* FindBody(int32_t id);
// Removes every body whose flag has the delete bit. References to freed
// bodies (player, held body, joint records) are dropped.
void DeleteMarked();
// Removes node and every node after it (the bodies of an add that could
// not be completed), with their references.
void RemoveBodiesFrom(RigitNode* node);
// Removes every body and joint; the player and held body become none.
// groupCounter is kept.
void ClearWorld();
// Everything as at library load: clears the world and also resets the
// counters, the hand, the player offsets and the gravity switch. Used by
// tests and tools that need a fresh library without reloading it.
void ResetWorld();

}  // namespace tb
