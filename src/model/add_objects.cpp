// Adding a model: one body per accepted object, the bodies placed at one
// position and turned as a group about their common centre, then the
// model's joints.
#include "model/add_objects.h"

#include <memory>
#include <string>

#include "dynamics/mechanics.h"
#include "joints/joint_file.h"
#include "model/body_build.h"
#include "model/mesh_object.h"
#include "platform/platform.h"
#include "world/world.h"

namespace tb {

namespace {

std::vector<ModelDiagnostic> lastDiagnostics;
AddResult lastResult = {-1, 0, -1};  // objectCount -1: no add yet

// Where an add's joints come from: the joint file beside a model path,
// joint file bytes in memory, or nowhere.
struct JointSource {
    const char* modelPath = nullptr;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

bool HasJoints(const JointSource& joints) {
    if (joints.modelPath) return FileExists(JointFileName(joints.modelPath).c_str());
    return joints.bytes && joints.size > 0;
}

void AppendJoints(const JointSource& joints, int32_t firstId) {
    if (joints.modelPath) {
        LoadJointFile(joints.modelPath, firstId);
    } else if (joints.bytes) {
        AppendJointRecords(ParseJointBlock(joints.bytes, joints.size), firstId);
    }
}

// The flow every add shares. make(i, body, diag) builds object i's body or
// rejects it.
template <typename MakeBody>
AddResult AddGroup(int32_t objectCount, Vec3f anglesDegrees, const JointSource& joints,
                   MakeBody make) {
    lastDiagnostics.clear();
    AddResult& result = lastResult;
    result = AddResult{};
    result.objectCount = objectCount;
    // The joints name this call's bodies relative to its first one.
    const int32_t firstId = NextBodyId();
    std::vector<RigitBody*> made;
    for (int32_t i = 0; i < objectCount; ++i) {
        auto node = std::make_unique<RigitNode>();
        ModelDiagnostic diag;
        if (!make(i, node->body, &diag)) {
            lastDiagnostics.push_back(diag);
            continue;
        }
        made.push_back(&node->body);
        AppendBody(node.release());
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
        result.firstId = made.front()->id;
        result.count = static_cast<int32_t>(made.size());
    }
    world.groupCounter += 1;
    // The joints count bodies by their object's place in the model. Once
    // an object is rejected the later bodies' ids no longer follow that
    // count, and the joints would tie the wrong bodies together: they are
    // then left out, with a diagnostic.
    if (!lastDiagnostics.empty()) {
        if (HasJoints(joints)) {
            lastDiagnostics.push_back(
                {-1, 0, "joint file not loaded: an object of the model was rejected, so its "
                        "body indices would name the wrong bodies"});
        }
        return result;
    }
    AppendJoints(joints, firstId);
    return result;
}

AddResult AddFromModelFile(const ModelFile& file, Vec3f p, Vec3f anglesDegrees,
                           const JointSource& joints) {
    ModelObject object;
    return AddGroup(file.objectCount, anglesDegrees, joints,
                    [&](int32_t i, RigitBody& body, ModelDiagnostic* diag) {
                        return MakeBodyFromObject(file, i, p, object, body, diag);
                    });
}

}  // namespace

const std::vector<ModelDiagnostic>& LastAddDiagnostics() { return lastDiagnostics; }

const AddResult& LastAddResult() { return lastResult; }

bool BodyFromObject(const ModelObject& object, int32_t index, int32_t line, Vec3f p,
                    RigitBody& body, ModelDiagnostic* diag) {
    auto reject = [&](std::string reason) {
        if (diag) *diag = {index, line, std::move(reason)};
        return false;
    };
    std::string reason;
    if (!CheckObjectForBody(object, &reason)) return reject(reason);
    BuildBody(body, object, p);
    if (!BodyIsFinite(body)) return reject("the body does not fit 32-bit arithmetic at this position");
    return true;
}

bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag) {
    if (!ParseModelObject(file, index, object, diag)) return false;
    return BodyFromObject(object, index, file.objectLines[static_cast<size_t>(index)], p, body,
                          diag);
}

AddResult AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees) {
    JointSource joints;
    joints.modelPath = path;
    return AddFromModelFile(LoadModelFile(path), p, anglesDegrees, joints);
}

AddResult AddObjectsFromText(std::string_view text, Vec3f p, Vec3f anglesDegrees,
                             const uint8_t* jointBytes, size_t jointSize) {
    JointSource joints;
    joints.bytes = jointBytes;
    joints.size = jointBytes ? jointSize : 0;
    return AddFromModelFile(ModelFileFromText(text), p, anglesDegrees, joints);
}

AddResult AddMesh(const float* points, int32_t pointCount, const int32_t* triangles,
                  int32_t triangleCount, Vec3f p, Vec3f anglesDegrees) {
    return AddGroup(1, anglesDegrees, JointSource{},
                    [&](int32_t, RigitBody& body, ModelDiagnostic* diag) {
                        ModelObject object;
                        if (!ModelObjectFromMesh(points, pointCount, triangles, triangleCount,
                                                 object, diag)) {
                            return false;
                        }
                        return BodyFromObject(object, 0, 0, p, body, diag);
                    });
}

}  // namespace tb
