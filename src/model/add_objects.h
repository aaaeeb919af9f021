// Adding a model's objects to the world as one group: from a model file,
// from model text in memory, or one mesh from arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/vec3.h"
#include "model/model_file.h"
#include "world/body.h"

namespace tb {

// What one add made: the ids firstId ... firstId + count - 1 (firstId -1
// when it made none), and how many objects the model held.
struct AddResult {
    int32_t firstId = -1;
    int32_t count = 0;
    int32_t objectCount = 0;
};

// TB_AddRigitObject: one body per accepted object, turned as a group,
// then the model's joint file. Never throws: when memory runs out part
// way, no body and no joint of the call stays in the world.
AddResult AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees);
// The same for the text of a model file in memory; jointBytes (may be
// null) hold the model's joint file.
AddResult AddObjectsFromText(std::string_view text, Vec3f p, Vec3f anglesDegrees,
                             const uint8_t* jointBytes, size_t jointSize);
// One body from a triangle mesh (ModelObjectFromMesh), added as a model
// file holding just that object would add it. Counts must be at least 1.
AddResult AddMesh(const float* points, int32_t pointCount, const int32_t* triangles,
                  int32_t triangleCount, Vec3f p, Vec3f anglesDegrees);

// The per-object work of AddObjects without touching the world: parses
// object index into object, checks it and builds body at p. False with
// *diag filled when the object is rejected (body is then unspecified).
// Warnings about the object and its body go to object.warnings.
bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag);
// Checks a parsed object and builds body at p; a rejection is reported as
// object index at the given line, warnings go to object.warnings.
bool BodyFromObject(ModelObject& object, int32_t index, int32_t line, Vec3f p, RigitBody& body,
                    ModelDiagnostic* diag);
// Warnings about the model as a whole, once every object was tried and
// `accepted` of them became bodies: no object at all, or every object
// rejected.
void AddModelWarnings(const ModelFile& file, int32_t accepted, std::vector<ModelDiagnostic>& out);
// Diagnostics of the last add, in file order: the errors (a file that
// cannot be read, each rejected object, joints left out) and the
// warnings. The classic exported call has no error channel;
// TBX_GetLastError and tools give these.
const std::vector<ModelDiagnostic>& LastAddDiagnostics();
// What the last add made.
const AddResult& LastAddResult();

}  // namespace tb
