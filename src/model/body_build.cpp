// STUB: replaced by the module's implementation.
#include "model/body_build.h"

namespace tb {
bool CheckObjectForBody(const ModelObject&, std::string*) { return false; }
void BuildBody(RigitBody&, const ModelObject&, Vec3f) {}
void CopyMesh(RigitBody&, const ModelObject&) {}
void PlaceTetra(RigitBody&, Vec3f, float) {}
void ShiftBody(RigitBody&, Vec3f) {}
}  // namespace tb
