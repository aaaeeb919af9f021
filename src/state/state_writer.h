// Saving the world: the state that decides every later step, in the
// format of docs/state-format.md.
#pragma once

#include <cstdint>

#include "state/mesh_table.h"
#include "world/world.h"

namespace tb {

// Bytes the saved state of the world takes (header included).
uint64_t SavedStateSize(const MeshTable& table);
// Writes the saved state, SavedStateSize(table) bytes, to out.
void WriteSavedState(const MeshTable& table, uint8_t* out);
// The 64-bit hash of the world's state: the checksum its saved state
// carries.
uint64_t WorldStateHash();

}  // namespace tb
