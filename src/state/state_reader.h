// Loading a saved world: the whole buffer is checked and decoded into a
// staged world first; only a staged world that passed every check
// replaces the live one, so a refused buffer changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "world/world.h"

namespace tb {

enum class StateProblem {
    None,
    Truncated,  // shorter than its header or than the size it records
    Magic,      // not a saved state
    Version,    // a format version this library does not read
    Size,       // longer than the size it records
    Checksum,   // the payload does not match its checksum
    Layout,     // counts or indices that do not fit the data
    Value,      // a number no world can hold
};

// A joint whose bodies are named by their place in the staged list.
struct StagedJoint {
    int32_t bodyA;
    int32_t bodyB;
    JointRecord record;  // bodyA and bodyB unset
};

struct StagedWorld {
    std::vector<std::unique_ptr<RigitNode>> nodes;  // list order
    int32_t groupCounter = 0;
    bool gravitySwitch = true;
    int32_t player = -1;  // list index or -1
    int32_t held = -1;
    Vec3f playerOffsets[4] = {};
    HandState hand;  // heldBody unset
    Vec3f handPoint = {};
    std::vector<StagedJoint> joints;
};

// Checks and decodes the saved state; `out` is filled only in part when
// a problem is returned.
StateProblem DecodeSavedState(const uint8_t* bytes, size_t size, StagedWorld& out);
// Replaces the live world by the staged one (which is emptied).
void InstallStagedWorld(StagedWorld& staged);

}  // namespace tb
