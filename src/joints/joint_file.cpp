// The joint file: its name beside the model, the byte-level decoding of
// its entries, the checks that keep unusable entries out, and the records
// appended to the world's joint list.
#include "joints/joint_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "geom/geometry.h"
#include "platform/platform.h"
#include "world/world.h"

namespace tb {

namespace {

const char kModelExtension[] = ".mqo";
const char kJointExtension[] = ".joy";

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadI32(const uint8_t* p) {
    const uint32_t u = ReadU32(p);
    int32_t i;
    std::memcpy(&i, &u, sizeof i);
    return i;
}

float ReadF32(const uint8_t* p) {
    const uint32_t u = ReadU32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

Vec3f ReadVec3(const uint8_t* p) { return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)}; }

TetraWeights ReadWeights(const uint8_t* p) {
    return {{ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)}};
}

bool Within(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

bool VecWithin(Vec3f v) {
    return Within(v.x, kJointValueLimit) && Within(v.y, kJointValueLimit) &&
           Within(v.z, kJointValueLimit);
}

// The weights of a point of a body are its barycentric coordinates: they
// sum to 1 (to within the rounding of their computation). The solver
// finds an anchor from its local coordinates but moves the body through
// the weights, by the displacement times w / (sum of w squared); a set
// that sums to anything else moves the anchor by another amount, and can
// turn every correction against the error (sets summing to about -1 on
// motor pins were found to throw their body out of float range within
// 40 steps). Summing to 1 also keeps the squares' sum at 0.25 or more, so
// no particle moves more than twice the displacement.
bool WeightsUsable(const TetraWeights& w) {
    for (float v : w.w) {
        if (!Within(v, kJointValueLimit)) return false;
    }
    const float sum = w.w[0] + w.w[1] + w.w[2] + w.w[3];
    const float size =
        std::fabs(w.w[0]) + std::fabs(w.w[1]) + std::fabs(w.w[2]) + std::fabs(w.w[3]);
    return std::fabs(sum - 1.0f) <= 0.001f + 0.000001f * size;
}

}  // namespace

std::string JointFileName(const std::string& modelPath) {
    const size_t n = sizeof kModelExtension - 1;
    if (modelPath.size() < n || modelPath.compare(modelPath.size() - n, n, kModelExtension) != 0) {
        return {};
    }
    return modelPath.substr(0, modelPath.size() - n) + kJointExtension;
}

JoyRecord DecodeJoyRecord(const uint8_t* bytes) {
    JoyRecord e{};
    e.kind = ReadI32(bytes + 0);
    e.bodyIndexA = ReadI32(bytes + 4);
    e.bodyIndexB = ReadI32(bytes + 8);
    e.anchorA = ReadVec3(bytes + 12);
    e.anchorB = ReadVec3(bytes + 24);
    e.stiffness = ReadF32(bytes + 36);
    e.restLength = ReadF32(bytes + 40);
    e.motor = bytes[44];
    e.weightsA = ReadWeights(bytes + 48);
    e.weightsB = ReadWeights(bytes + 64);
    return e;
}

const char* JoyRecordProblem(const JoyRecord& e) {
    if (!VecWithin(e.anchorA) || !VecWithin(e.anchorB)) {
        return "an anchor coordinate is not a finite number within 1000000";
    }
    if (!Within(e.restLength, kJointValueLimit)) {
        return "the rest length is not a finite number within 1000000";
    }
    // The fraction of the error corrected per step. Up to 1 the joint
    // closes the gap; between 1 and 2 it overshoots but the error still
    // shrinks every step; from 2 on (or below 0) it grows without bound.
    if (!(e.stiffness >= 0.0f && e.stiffness < 2.0f)) {
        return "the stiffness is not a number from 0 to below 2";
    }
    if (!WeightsUsable(e.weightsA) || !WeightsUsable(e.weightsB)) {
        return "a set of weights is not finite within 1000000, or does not sum to 1";
    }
    return nullptr;
}

std::vector<JoyRecord> ParseJointBlock(const uint8_t* bytes, size_t size) {
    std::vector<JoyRecord> entries;
    if (!bytes || size < 4) return entries;
    int32_t count = ReadI32(bytes);
    if (count <= 0) return entries;
    if (count > kMaxJointsPerFile) count = kMaxJointsPerFile;
    for (int32_t i = 0; i < count; ++i) {
        const size_t offset = 4 + static_cast<size_t>(kJoyRecordSize) * static_cast<size_t>(i);
        // Only complete entries: the count may promise more than is there.
        if (offset + kJoyRecordUsedBytes > size) break;
        const JoyRecord e = DecodeJoyRecord(bytes + offset);
        if (JoyRecordProblem(e) == nullptr) entries.push_back(e);
    }
    return entries;
}

void AppendJointRecords(const std::vector<JoyRecord>& entries, int32_t firstId) {
    for (const JoyRecord& e : entries) {
        // In 64 bits: an index far out of range must not wrap onto a body.
        const int64_t idA = static_cast<int64_t>(firstId) + e.bodyIndexA;
        const int64_t idB = static_cast<int64_t>(firstId) + e.bodyIndexB;
        if (idA < INT32_MIN || idA > INT32_MAX || idB < INT32_MIN || idB > INT32_MAX) continue;
        RigitBody* a = FindBody(static_cast<int32_t>(idA));
        RigitBody* b = FindBody(static_cast<int32_t>(idB));
        if (!a || !b) continue;  // the solver needs both bodies
        JointRecord r{};
        r.bodyA = a;
        r.bodyB = b;
        r.kind = e.kind;
        r.anchorA = e.anchorA;
        // A same-body joint pins the body to where this point is now.
        r.anchorB = (a == b) ? BodyToWorld(*b, e.anchorB) : e.anchorB;
        r.weightsA = e.weightsA;
        r.weightsB = e.weightsB;
        r.restLength = e.restLength;
        r.stiffness = e.stiffness;
        r.motor = e.motor;
        world.joints.push_back(r);
    }
}

void LoadJointFile(const char* modelPath, int32_t firstId) {
    if (!modelPath) return;
    const std::string name = JointFileName(modelPath);
    if (name.empty() || !FileExists(name.c_str())) return;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return;
    uint8_t block[kJointFileBlock];
    const size_t got = std::fread(block, 1, sizeof block, f);
    std::fclose(f);
    AppendJointRecords(ParseJointBlock(block, got), firstId);
}

}  // namespace tb
