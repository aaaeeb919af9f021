// Adding a model file: one body per accepted object, the bodies placed at
// one position and turned as a group about their common centre, then the
// model's joint file.
#include "model/add_objects.h"

#include <memory>
#include <string>

#include "dynamics/mechanics.h"
#include "joints/joint_file.h"
#include "model/body_build.h"
#include "world/world.h"

namespace tb {

namespace {

std::vector<ModelDiagnostic> lastDiagnostics;

// Parses, checks and builds object index; nullptr (with a diagnostic)
// when the object cannot become a body.
std::unique_ptr<RigitNode> MakeNode(const ModelFile& file, int32_t index, ModelObject& object,
                                    Vec3f p) {
    ModelDiagnostic diag;
    if (!ParseModelObject(file, index, object, &diag)) {
        lastDiagnostics.push_back(diag);
        return nullptr;
    }
    const int32_t objectLine = file.objectLines[static_cast<size_t>(index)];
    std::string reason;
    if (!CheckObjectForBody(object, &reason)) {
        lastDiagnostics.push_back({index, objectLine, reason});
        return nullptr;
    }
    auto node = std::make_unique<RigitNode>();
    BuildBody(node->body, object, p);
    if (!BodyIsFinite(node->body)) {
        lastDiagnostics.push_back(
            {index, objectLine, "the body does not fit 32-bit arithmetic at this position"});
        return nullptr;
    }
    return node;
}

}  // namespace

const std::vector<ModelDiagnostic>& LastAddDiagnostics() { return lastDiagnostics; }

void AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees) {
    lastDiagnostics.clear();
    const ModelFile file = LoadModelFile(path);
    // The joint file names this call's bodies relative to its first one.
    const int32_t firstId = NextBodyId();
    std::vector<RigitBody*> made;
    {
        ModelObject object;
        for (int32_t i = 0; i < file.objectCount; ++i) {
            std::unique_ptr<RigitNode> node = MakeNode(file, i, object, p);
            if (!node) continue;
            made.push_back(&node->body);
            AppendBody(node.release());
        }
    }
    if (!made.empty()) {
        // The centre of the bodies actually made (rejected objects have none).
        Vec3f sum = {0.0f, 0.0f, 0.0f};
        for (const RigitBody* body : made) sum += body->position;
        const float n = static_cast<float>(made.size());
        const Vec3f centre = {sum.x / n, sum.y / n, sum.z / n};
        for (RigitBody* body : made) {
            TurnBodyAboutPoint(*body, centre, anglesDegrees);
            RestoreShape(*body);
            for (int k = 0; k < 4; ++k) body->previous[k] = body->particles[k];
        }
    }
    world.groupCounter += 1;
    if (path) LoadJointFile(path, firstId);
}

}  // namespace tb
