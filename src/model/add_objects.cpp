// STUB: replaced by the module's implementation.
#include "model/add_objects.h"

namespace tb {
void AddObjects(const char*, Vec3f, Vec3f) {}
const std::vector<ModelDiagnostic>& LastAddDiagnostics() { static std::vector<ModelDiagnostic> d; return d; }
}  // namespace tb
