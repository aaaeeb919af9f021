// The words of a saved world: every field is one 32-bit little-endian
// word (integers as two's complement, floats as their bit patterns), so
// the bytes are the same on every target, whatever its word size, byte
// order or struct layout. The checksum and the world's hash are one
// 64-bit hash over the payload's words.
#pragma once

#include <cstdint>
#include <cstring>

namespace tb {

inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline void StoreWord(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}

inline uint32_t LoadWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Two lanes, the even and the odd words, each step a bijection of the
// lane for a given word: a single changed word always changes the result.
// The lanes run side by side, so hashing is not bound by one long chain of
// multiplications.
class WordHash {
public:
    void Add(uint32_t w) {
        uint64_t& h = (count_ & 1) ? odd_ : even_;
        h ^= w;
        h *= 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        ++count_;
    }
    uint64_t Value() const {
        uint64_t h = even_ * 0xC2B2AE3D27D4EB4Full ^ odd_;
        h ^= count_;
        // Final mix (each step a bijection).
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }

private:
    uint64_t even_ = 0x243F6A8885A308D3ull;
    uint64_t odd_ = 0x13198A2E03707344ull;
    uint64_t count_ = 0;
};

// Header: magic, version, total size in bytes, checksum low, checksum high.
constexpr uint32_t kStateMagic = 0x54534254u;  // the bytes "TBST"
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kStateHeaderWords = 5;
constexpr uint32_t kStateHeaderBytes = 4 * kStateHeaderWords;

}  // namespace tb
