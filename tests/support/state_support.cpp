/*
 * Lets a test save the world, change single words of the buffer and load it again. LayoutOf finds
 * the word to change, SetWordAt replaces it, and Reseal must follow the last change and precede
 * LoadState.
 */
#include "support/state_support.h"

#include <gtest/gtest.h>

#include "state/state_words.h"
#include "tumbrel/tumbrel_ext.h"

namespace tbtest {

// The first call, with no buffer, only asks for the size; a size of zero or less gives an empty
// vector.
std::vector<uint8_t> SaveState() {
    const int size = TBX_SaveState(nullptr, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    const int written = TBX_SaveState(bytes.data(), size);
    EXPECT_EQ(size, written);
    return bytes;
}

uint64_t StateHash() {
    unsigned int h[2] = {0, 0};
    TBX_StateHash(h);
    return h[0] | (static_cast<uint64_t>(h[1]) << 32);
}

int LoadState(const std::vector<uint8_t>& bytes) {
    return TBX_LoadState(bytes.data(), static_cast<int>(bytes.size()));
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t i) { return tb::LoadWord(&bytes[4 * i]); }

void SetWordAt(std::vector<uint8_t>& bytes, size_t i, uint32_t w) { tb::StoreWord(&bytes[4 * i], w); }

// Word 2 takes the size in bytes, words 3 and 4 the low and high half of the hash.
void Reseal(std::vector<uint8_t>& bytes) {
    SetWordAt(bytes, 2, static_cast<uint32_t>(bytes.size()));
    tb::WordHash h;
    for (size_t i = tb::kStateHeaderWords; i < bytes.size() / 4; ++i) h.Add(WordAt(bytes, i));
    const uint64_t v = h.Value();
    SetWordAt(bytes, 3, static_cast<uint32_t>(v));
    SetWordAt(bytes, 4, static_cast<uint32_t>(v >> 32));
}

StateLayout LayoutOf(const std::vector<uint8_t>& bytes) {
    StateLayout l;
    const uint32_t bodies = WordAt(bytes, 5);
    const uint32_t meshes = WordAt(bytes, 6);
    const uint32_t joints = WordAt(bytes, 7);
    size_t at = 5 + 60;
    std::vector<uint64_t> points, vertices;
    for (uint32_t m = 0; m < meshes; ++m) {
        l.meshes.push_back(at);
        // Widened to 64 bits so that large counts do not wrap in the products below.
        const uint64_t p = WordAt(bytes, at), v = WordAt(bytes, at + 1);
        const uint64_t e = WordAt(bytes, at + 2), t = WordAt(bytes, at + 3);
        points.push_back(p);
        vertices.push_back(v);
        // The last term is present only when p and v differ. A cube with p = v = 8 and e = t = 12
        // takes 4 + 56 + 24 + 108 = 192 words, so a first mesh at 65 ends at 257.
        at += 4 + 7 * p + 2 * e + 9 * t + (p != v ? v + e : 0);
    }
    for (uint32_t b = 0; b < bodies; ++b) {
        l.bodies.push_back(at);
        // A body's first word is its mesh index, which must be below the mesh count; bodies may
        // share a mesh.
        const uint32_t mesh = WordAt(bytes, at);
        at += 63 + 3 * points[mesh] + 3 * vertices[mesh];
    }
    for (uint32_t j = 0; j < joints; ++j) {
        l.joints.push_back(at);
        at += 20;
    }
    return l;
}

}  // namespace tbtest
