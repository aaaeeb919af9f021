// The joint file beside a model (".joy") and the loader that turns its
// entries into joint records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/vec3.h"

namespace tb {

// One entry of a joint file, 84 bytes little-endian. Note the file order:
// stiffness before restLength. The loader decodes the bytes field by
// field and never relies on this struct's layout.
struct JoyRecord {
    int32_t kind;
    int32_t bodyIndexA;
    int32_t bodyIndexB;
    Vec3f anchorA;
    Vec3f anchorB;
    float stiffness;
    float restLength;
    uint8_t motor;
    uint8_t padding[3];
    TetraWeights weightsA;
    TetraWeights weightsB;
    uint8_t reserved[4];
};
static_assert(sizeof(JoyRecord) == 84, "joint file entry is 84 bytes");

constexpr int32_t kMaxJointsPerFile = 30;
constexpr int32_t kJointFileBlock = 2520;
constexpr int32_t kJoyRecordSize = 84;
// Bytes of an entry that are read: everything but the 4 reserved bytes.
constexpr int32_t kJoyRecordUsedBytes = 80;
// Largest magnitude accepted for an anchor coordinate, a rest length or a
// weight. The world ends at the walls (4000), so larger values describe no
// point of a body in it, and they overflow 32-bit arithmetic in the solver.
constexpr float kJointValueLimit = 1000000.0f;

// The joint file for a model path: the final ".mqo" replaced by ".joy".
// Empty when the path does not end in ".mqo".
std::string JointFileName(const std::string& modelPath);

// Decodes the 80 used bytes of an entry (little-endian, byte by byte).
JoyRecord DecodeJoyRecord(const uint8_t* bytes);
// Why an entry must not become a joint record, or nullptr when it may.
const char* JoyRecordProblem(const JoyRecord& entry);
// The usable entries among the complete ones in the first bytes of a joint
// file: at most the count, at most 30, only entries whose 80 used bytes
// lie within size, only entries JoyRecordProblem accepts. File order.
std::vector<JoyRecord> ParseJointBlock(const uint8_t* bytes, size_t size);
// Appends one record per entry whose two bodies exist (indices count from
// firstId); a same-body entry's anchorB becomes the world point it names
// now.
void AppendJointRecords(const std::vector<JoyRecord>& entries, int32_t firstId);

// Appends the joints of the model's joint file; body indices count from
// firstId (the id of the first body the add call made).
void LoadJointFile(const char* modelPath, int32_t firstId);

}  // namespace tb
