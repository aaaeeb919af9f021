#include "world/body_index.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace tb {

namespace {

RigitNode* WalkTo(RigitNode* head, int32_t id) {
    for (RigitNode* n = head; n; n = n->next) {
        if (n->body.id == id) return n;
    }
    return nullptr;
}

// Takes in the nodes appended since the last call (all of them when the
// index is stale or empty). False when the index cannot serve.
bool CatchUp(BodyIndex& index, RigitNode* head) {
    if (index.stale) {
        index.ids.clear();
        index.nodes.clear();
        index.stale = false;
    }
    RigitNode* n = index.nodes.empty() ? head : index.nodes.back()->next;
    try {
        for (; n; n = n->next) {
            if (!index.ids.empty() && n->body.id <= index.ids.back()) break;
            index.ids.push_back(n->body.id);
            index.nodes.push_back(n);
        }
    } catch (const std::bad_alloc&) {
        index.ids.clear();
        index.nodes.clear();
        return false;
    }
    if (n) {
        // An id that does not grow: searching by id would not find what
        // the walk finds. Start again next time, in case it was removed.
        index.stale = true;
        return false;
    }
    return true;
}

}  // namespace

RigitNode* FindInIndex(BodyIndex& index, RigitNode* head, int32_t id) {
    if (!CatchUp(index, head)) return WalkTo(head, id);
    const std::vector<int32_t>& ids = index.ids;
    if (ids.empty()) return nullptr;
    // Without deletions the ids run on from the first one by one.
    const int64_t guess = int64_t{id} - ids.front();
    if (guess >= 0 && guess < static_cast<int64_t>(ids.size()) && ids[static_cast<std::size_t>(guess)] == id) {
        return index.nodes[static_cast<std::size_t>(guess)];
    }
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) return nullptr;
    return index.nodes[static_cast<std::size_t>(at - ids.begin())];
}

}  // namespace tb
