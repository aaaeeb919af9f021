// Adding a model file's objects to the world as one group.
#pragma once

#include <vector>

#include "math/vec3.h"
#include "model/model_file.h"
#include "world/body.h"

namespace tb {

// TB_AddRigitObject: one body per accepted object, turned as a group,
// then the model's joint file.
void AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees);
// The per-object work of AddObjects without touching the world: parses
// object index into object, checks it and builds body at p. False with
// *diag filled when the object is rejected (body is then unspecified).
bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag);
// Diagnostics of the last AddObjects call (one per rejected object). The
// exported call has no error channel; tools print these.
const std::vector<ModelDiagnostic>& LastAddDiagnostics();

}  // namespace tb
