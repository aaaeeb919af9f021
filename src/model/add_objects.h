// Adding a model file's objects to the world as one group.
#pragma once

#include <vector>

#include "geom/vec3.h"
#include "model/model_file.h"

namespace tb {

// TB_AddRigitObject: one body per accepted object, turned as a group,
// then the model's joint file.
void AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees);
// Diagnostics of the last AddObjects call (one per rejected object). The
// exported call has no error channel; tools print these.
const std::vector<ModelDiagnostic>& LastAddDiagnostics();

}  // namespace tb
