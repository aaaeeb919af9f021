/*
 * Keeps the doubly linked body list and the pointers into it in step. Nodes join at the tail,
 * whose id decides the next one, and are freed here with delete when they leave. Every change of
 * membership bumps listVersion; removals also mark the id index stale, because it stores node
 * pointers. Player, hand and joint references to a removed body go in the same call.
 */
#include "world/world.h"

#include <algorithm>

namespace tb {

BodyWorld world;
bool gravitySwitch = true;
Vec3f handPoint = {0, 0, 0};

BodyWorld::~BodyWorld() { ClearWorld(); }

// Wraps (without overflowing) after the largest id, as the two's-complement
// sum always did.
int32_t NextBodyId() {
    // Only the tail counts: with ids 0, 1, 2, deleting 1 makes the next id 3, but deleting 2 hands
    // out 2 again.
    return world.tail ? static_cast<int32_t>(static_cast<uint32_t>(world.tail->body.id) + 1u) : 0;
}

void AppendBody(RigitNode* node) {
    // Read from the old tail, so this must come before the node is linked in.
    node->body.id = NextBodyId();
    node->body.groupId = world.groupCounter;
    node->prev = world.tail;
    node->next = nullptr;
    if (world.tail) {
        world.tail->next = node;
    } else {
        world.head = node;
    }
    world.tail = node;
    world.bodyCount += 1;
    world.listVersion += 1;
}

RigitBody* FindBody(int32_t id) {
    RigitNode* node = FindInIndex(world.byId, world.head, id);
    return node ? &node->body : nullptr;
}

// Drops every reference to a body that is about to be freed.
static void ForgetBody(const RigitBody* body) {
    if (world.playerBody == body) world.playerBody = nullptr;
    if (world.hand.heldBody == body) world.hand.heldBody = nullptr;
    auto& joints = world.joints;
    joints.erase(std::remove_if(joints.begin(), joints.end(),
                                [body](const JointRecord& j) {
                                    return j.bodyA == body || j.bodyB == body;
                                }),
                 joints.end());
}

void DeleteMarked() {
    RigitNode* n = world.head;
    while (n) {
        RigitNode* next = n->next;
        if (n->body.flag & kFlagDelete) {
            if (n->prev) n->prev->next = n->next; else world.head = n->next;
            if (n->next) n->next->prev = n->prev; else world.tail = n->prev;
            ForgetBody(&n->body);
            delete n;
            world.bodyCount -= 1;
            world.listVersion += 1;
            world.byId.stale = true;
        }
        n = next;
    }
}

void RemoveBodiesFrom(RigitNode* node) {
    if (!node) return;
    world.listVersion += 1;
    world.byId.stale = true;
    // Cuts off the whole run at once, so the loop below frees nodes without relinking.
    if (node->prev) node->prev->next = nullptr; else world.head = nullptr;
    world.tail = node->prev;
    while (node) {
        RigitNode* next = node->next;
        ForgetBody(&node->body);
        delete node;
        world.bodyCount -= 1;
        node = next;
    }
}

void ClearWorld() {
    RigitNode* n = world.head;
    while (n) {
        RigitNode* next = n->next;
        // No ForgetBody here: all references are dropped together below.
        delete n;
        n = next;
    }
    world.head = nullptr;
    world.tail = nullptr;
    world.bodyCount = 0;
    world.listVersion += 1;
    world.byId.stale = true;
    world.joints.clear();
    world.playerBody = nullptr;
    world.hand.heldBody = nullptr;
    // Assigning a fresh object gives the storage back, where clear() would keep the vectors'
    // capacity.
    world.pairGrid = PairGrid{};
    world.pairPartners = std::vector<int32_t>{};
}

void ResetWorld() {
    ClearWorld();
    // ClearWorld keeps this counter, so it is reset here and the next body starts at id 0, group
    // 0.
    world.groupCounter = 0;
    for (Vec3f& o : world.playerOffsets) o = {0, 0, 0};
    world.hand = HandState{};
    gravitySwitch = true;
    handPoint = {0, 0, 0};
}

}  // namespace tb
