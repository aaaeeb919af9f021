// The joint file beside a model (".joy") and the loader that turns its
// entries into joint records.
#pragma once

#include <cstdint>
#include <string>

#include "geom/vec3.h"

namespace tb {

// One entry of a joint file, 84 bytes little-endian. Note the file order:
// stiffness before restLength.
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

// The joint file for a model path: the final ".mqo" replaced by ".joy".
// Empty when the path does not end in ".mqo".
std::string JointFileName(const std::string& modelPath);
// Appends the joints of the model's joint file; body indices count from
// firstId (the id of the first body the add call made).
void LoadJointFile(const char* modelPath, int32_t firstId);

}  // namespace tb
