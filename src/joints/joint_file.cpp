// STUB: replaced by the module's implementation.
#include "joints/joint_file.h"

namespace tb {
std::string JointFileName(const std::string&) { return {}; }
void LoadJointFile(const char*, int32_t) {}
}  // namespace tb
