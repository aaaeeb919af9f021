// The body list indexed by id, so that a host's per-body calls (every
// body's state and triangles, every frame) find a body without walking the
// list: with a walk, reading back 10000 bodies took 10000 walks of up to
// 10000 nodes per frame.
//
// Ids grow along the list (an appended body gets the tail's id plus one; a
// loaded state's ids are checked to grow), so the nodes in list order are
// sorted by id. The index follows the list lazily: bodies appended since
// the last search are taken in at the next one; a body leaving the list
// marks it stale, and the next search starts it again from the head.
#pragma once

#include <cstdint>
#include <vector>

#include "world/body.h"

namespace tb {

struct BodyIndex {
    std::vector<int32_t> ids;        // the nodes' ids, in list order
    std::vector<RigitNode*> nodes;   // the nodes taken in, in list order
    bool stale = false;              // a node left the list since
};

// The first node in list order with this id, or nullptr. Walks the list
// from head instead when the index cannot serve: memory ran out while it
// grew, or the ids do not grow along the list.
RigitNode* FindInIndex(BodyIndex& index, RigitNode* head, int32_t id);

}  // namespace tb
