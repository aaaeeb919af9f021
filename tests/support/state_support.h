// Saved world states for tests: save to bytes, hash, and re-seal a
// buffer whose payload a test has changed (new size and checksum), so
// that the loader's checks behind the checksum can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tbtest {

std::vector<uint8_t> SaveState();
uint64_t StateHash();
int LoadState(const std::vector<uint8_t>& bytes);

// Word i of the buffer (little-endian), and its replacement.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t i);
void SetWordAt(std::vector<uint8_t>& bytes, size_t i, uint32_t w);
// Writes the size and checksum words for the buffer as it now is.
void Reseal(std::vector<uint8_t>& bytes);

// Where the parts of a saved state begin (word indices into the buffer).
struct StateLayout {
    size_t world = 5;
    std::vector<size_t> meshes;
    std::vector<size_t> bodies;
    std::vector<size_t> joints;
};
StateLayout LayoutOf(const std::vector<uint8_t>& bytes);

}  // namespace tbtest
