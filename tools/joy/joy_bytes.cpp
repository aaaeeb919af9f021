/*
 * Turns joint records into one byte string: a 32-bit count, then each record's fields in a fixed
 * order. The numbers all pass through PutU32, so neither the host's byte order nor struct padding
 * reaches the output.
 */
#include "joy_bytes.h"

#include <cstdint>
#include <cstring>

namespace joy {

namespace {

void PutU32(std::string& out, uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFFu));
}

void PutI32(std::string& out, int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    PutU32(out, u);
}

void PutF32(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    PutU32(out, u);
}

void PutVec(std::string& out, tb::Vec3f v) {
    PutF32(out, v.x);
    PutF32(out, v.y);
    PutF32(out, v.z);
}

}  // namespace

std::string EncodeJointFile(const std::vector<tb::JoyRecord>& entries) {
    std::string out;
    PutI32(out, static_cast<int32_t>(entries.size()));
    for (const tb::JoyRecord& e : entries) {
        PutI32(out, e.kind);
        PutI32(out, e.bodyIndexA);
        PutI32(out, e.bodyIndexB);
        PutVec(out, e.anchorA);
        PutVec(out, e.anchorB);
        PutF32(out, e.stiffness);  // stiffness before the rest length
        PutF32(out, e.restLength);
        out.push_back(static_cast<char>(e.motor));
        // The motor byte sits at offset 44 of its entry; these zeros bring the weights to offset
        // 48.
        out.append(3, '\0');
        for (float w : e.weightsA.w) PutF32(out, w);
        for (float w : e.weightsB.w) PutF32(out, w);
        out.append(4, '\0');
    }
    return out;
}

}  // namespace joy
