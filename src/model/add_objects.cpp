// Adding a model file: one body per accepted object, the bodies placed at
// one position and turned as a group about their common centre, then the
// model's joint file.
#include "model/add_objects.h"

#include <memory>
#include <string>

#include "dynamics/mechanics.h"
#include "joints/joint_file.h"
#include "model/body_build.h"
#include "platform/platform.h"
#include "world/world.h"

namespace tb {

namespace {

std::vector<ModelDiagnostic> lastDiagnostics;

}  // namespace

const std::vector<ModelDiagnostic>& LastAddDiagnostics() { return lastDiagnostics; }

bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag) {
    if (!ParseModelObject(file, index, object, diag)) return false;
    auto reject = [&](std::string reason) {
        if (diag) *diag = {index, file.objectLines[static_cast<size_t>(index)], std::move(reason)};
        return false;
    };
    std::string reason;
    if (!CheckObjectForBody(object, &reason)) return reject(reason);
    BuildBody(body, object, p);
    if (!BodyIsFinite(body)) return reject("the body does not fit 32-bit arithmetic at this position");
    return true;
}

void AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees) {
    lastDiagnostics.clear();
    const ModelFile file = LoadModelFile(path);
    // The joint file names this call's bodies relative to its first one.
    const int32_t firstId = NextBodyId();
    std::vector<RigitBody*> made;
    {
        ModelObject object;
        for (int32_t i = 0; i < file.objectCount; ++i) {
            auto node = std::make_unique<RigitNode>();
            ModelDiagnostic diag;
            if (!MakeBodyFromObject(file, i, p, object, node->body, &diag)) {
                lastDiagnostics.push_back(diag);
                continue;
            }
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
    if (!path) return;
    // The joint file counts bodies by their object's place in the file.
    // Once an object is rejected the later bodies' ids no longer follow
    // that count, and the joints would tie the wrong bodies together: the
    // joint file is then left out, with a diagnostic.
    if (!lastDiagnostics.empty()) {
        if (FileExists(JointFileName(path).c_str())) {
            lastDiagnostics.push_back(
                {-1, 0, "joint file not loaded: an object of the model was rejected, so its "
                        "body indices would name the wrong bodies"});
        }
        return;
    }
    LoadJointFile(path, firstId);
}

}  // namespace tb
