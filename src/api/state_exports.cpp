// Save, load and hash the whole world (tumbrel_ext.h, "World state").
// A load decodes and checks the whole buffer into a staged world first;
// the live world is replaced only when every check has passed.
#include <climits>
#include <cstdint>
#include <new>

#include "api/host_numbers.h"
#include "state/mesh_table.h"
#include "state/state_reader.h"
#include "state/state_writer.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

int CodeOf(tb::StateProblem p) {
    switch (p) {
        case tb::StateProblem::None: return TBX_OK;
        case tb::StateProblem::Truncated: return TBX_ERROR_STATE_TRUNCATED;
        case tb::StateProblem::Magic: return TBX_ERROR_STATE_MAGIC;
        case tb::StateProblem::Version: return TBX_ERROR_STATE_VERSION;
        case tb::StateProblem::Size: return TBX_ERROR_STATE_SIZE;
        case tb::StateProblem::Checksum: return TBX_ERROR_STATE_CHECKSUM;
        case tb::StateProblem::Layout: return TBX_ERROR_STATE_LAYOUT;
        case tb::StateProblem::Value: return TBX_ERROR_STATE_VALUE;
    }
    return TBX_ERROR_STATE_LAYOUT;
}

// The settings a body can only have through the setters: the values the
// setters would store unchanged.
bool SettingsInRange(const tb::RigitBody& b) {
    return tb::SafeMass(b.mass) == b.mass && tb::SafeFriction(b.friction) == b.friction &&
           tb::SafeGravity(b.gravity) == b.gravity && tb::SafeDamping(b.damping) == b.damping;
}

}  // namespace

extern "C" {

TB_API int TB_CALL TBX_SaveState(void* buffer, int capacity) {
    try {
        const tb::MeshTable table = tb::BuildMeshTable(tb::world);
        const uint64_t size = tb::SavedStateSize(table);
        if (size > static_cast<uint64_t>(INT_MAX)) return TBX_ERROR_STATE_SIZE;
        if (buffer && capacity >= static_cast<int>(size)) {
            tb::WriteSavedState(table, static_cast<uint8_t*>(buffer));
        }
        return static_cast<int>(size);
    } catch (const std::bad_alloc&) {
        return TBX_ERROR_STATE_MEMORY;
    }
}

TB_API int TB_CALL TBX_LoadState(const void* buffer, int size) {
    if (!buffer || size < 0) return TBX_ERROR_ARGUMENT;
    try {
        tb::StagedWorld staged;
        const tb::StateProblem p = tb::DecodeSavedState(static_cast<const uint8_t*>(buffer),
                                                         static_cast<size_t>(size), staged);
        if (p != tb::StateProblem::None) return CodeOf(p);
        for (const auto& node : staged.nodes) {
            if (!SettingsInRange(node->body)) return TBX_ERROR_STATE_VALUE;
        }
        tb::InstallStagedWorld(staged);
        return TBX_OK;
    } catch (const std::bad_alloc&) {
        return TBX_ERROR_STATE_MEMORY;
    }
}

TB_API void TB_CALL TBX_StateHash(unsigned int out[2]) {
    if (!out) return;
    uint64_t h = 0;
    try {
        h = tb::WorldStateHash();
    } catch (const std::bad_alloc&) {
        h = 0;
    }
    out[0] = static_cast<unsigned int>(h & 0xFFFFFFFFu);
    out[1] = static_cast<unsigned int>(h >> 32);
}

}  // extern "C"
