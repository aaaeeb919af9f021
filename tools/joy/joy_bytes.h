// Joint file bytes: entries encoded little-endian, byte by byte.
#pragma once

#include <string>
#include <vector>

#include "joints/joint_file.h"

namespace joy {

// The count followed by the entries, padding and reserved bytes zero.
std::string EncodeJointFile(const std::vector<tb::JoyRecord>& entries);

}  // namespace joy
