// Adding a model file's objects to the world as one group.
#pragma once

#include <vector>

#include "math/vec3.h"
#include "model/model_file.h"
#include "world/body.h"

namespace tb {

// TB_AddRigitObject: one body per accepted object, turned as a group,
// then the model's joint file. Never throws: when memory runs out part
// way, no body and no joint of the call stays in the world.
void AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees);
// The per-object work of AddObjects without touching the world: parses
// object index into object, checks it and builds body at p. False with
// *diag filled when the object is rejected (body is then unspecified).
// Warnings about the object and its body go to object.warnings.
bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag);
// Warnings about the model as a whole, once every object was tried and
// `accepted` of them became bodies: no object at all, or every object
// rejected.
void AddModelWarnings(const ModelFile& file, int32_t accepted, std::vector<ModelDiagnostic>& out);
// Diagnostics of the last AddObjects call, in file order: the errors (a
// file that cannot be read, each rejected object, a joint file left out)
// and the warnings. The exported call has no error channel; tools print
// these.
const std::vector<ModelDiagnostic>& LastAddDiagnostics();

}  // namespace tb
