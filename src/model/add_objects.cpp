// Adding a model: one body per accepted object, the bodies placed at one
// position and turned as a group about their common centre, then the
// model's joints. A model file, model text in memory and a mesh from
// arrays all take this one flow.
#include "model/add_objects.h"

#include <cstddef>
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

// Bodies larger than the walls' distance from the centre cannot fit
// between them; bodies below the smallest radius are far below the scale
// the contacts are tuned for (cubes of side 1 to 2 are already a stress
// case).
constexpr float kLargestSensibleRadius = 4000.0f;
constexpr float kSmallestSensibleRadius = 0.01f;

std::vector<ModelDiagnostic> lastDiagnostics;
AddResult lastResult = {-1, 0, -1};  // objectCount -1: no add yet

void AppendWarnings(const ModelObject& object) {
    lastDiagnostics.insert(lastDiagnostics.end(), object.warnings.begin(), object.warnings.end());
}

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

// Everything an add does except advancing the group counter. make(i, body,
// diag) builds object i's body or rejects it, leaving its warnings in
// lastDiagnostics. The new bodies are built first and linked only when all
// of them exist, so that running out of memory while building leaves the
// list as it was; *firstLinked is the first node linked (for undoing a
// later failure). file (may be null) gives the model's own warnings.
template <typename MakeBody>
void AddGroupOrThrow(int32_t objectCount, const ModelFile* file, Vec3f anglesDegrees,
                     const JointSource& joints, MakeBody make, RigitNode** firstLinked,
                     AddResult& result) {
    result.objectCount = objectCount;
    // The joints name this call's bodies relative to its first one.
    const int32_t firstId = NextBodyId();
    std::vector<std::unique_ptr<RigitNode>> built;
    bool rejected = false;
    for (int32_t i = 0; i < objectCount; ++i) {
        auto node = std::make_unique<RigitNode>();
        ModelDiagnostic diag;
        if (!make(i, node->body, &diag)) {
            lastDiagnostics.push_back(diag);
            rejected = true;
            continue;
        }
        built.push_back(std::move(node));
    }
    if (file) AddModelWarnings(*file, static_cast<int32_t>(built.size()), lastDiagnostics);
    const bool hasJoints = HasJoints(joints);
    if (hasJoints) {
        // Room for every joint the joint data may hold, so appending them
        // cannot fail once the bodies are linked.
        world.joints.reserve(world.joints.size() + static_cast<size_t>(kMaxJointsPerFile));
    }

    std::vector<RigitBody*> made;
    made.reserve(built.size());
    for (std::unique_ptr<RigitNode>& node : built) {
        made.push_back(&node->body);
        if (!*firstLinked) *firstLinked = node.get();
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
    // The joints count bodies by their object's place in the model. Once
    // an object is rejected the later bodies' ids no longer follow that
    // count, and the joints would tie the wrong bodies together: they are
    // then left out, with a diagnostic.
    if (rejected) {
        if (hasJoints) {
            lastDiagnostics.push_back(
                {-1, 0, "joint file not loaded: an object of the model was rejected, so its "
                        "body indices would name the wrong bodies"});
        }
        return;
    }
    AppendJoints(joints, firstId);
}

// An add with its undo: run(&firstLinked) does the work; out of memory
// part way, the world goes back to how it was, as for a file that cannot
// be read. The group counter advances once per add in every case.
template <typename Run>
AddResult GuardedAdd(Run run) {
    RigitNode* firstLinked = nullptr;
    const size_t jointsBefore = world.joints.size();
    lastResult = AddResult{};
    try {
        lastDiagnostics.clear();
        run(&firstLinked);
    } catch (...) {
        world.joints.erase(world.joints.begin() + static_cast<std::ptrdiff_t>(jointsBefore),
                           world.joints.end());
        if (firstLinked) RemoveBodiesFrom(firstLinked);
        lastResult.firstId = -1;
        lastResult.count = 0;
        lastDiagnostics.clear();
        try {
            lastDiagnostics.push_back({-1, 0, "out of memory while adding the model: no body "
                                              "was added"});
        } catch (...) {
        }
    }
    world.groupCounter += 1;
    return lastResult;
}

// The objects of a model file (or of model text) as one add.
void AddFromModelFileOrThrow(const ModelFile& file, Vec3f p, Vec3f anglesDegrees,
                             const JointSource& joints, RigitNode** firstLinked) {
    if (joints.modelPath && !file.readError.empty()) {
        lastDiagnostics.push_back({-1, 0, "cannot read the model file: " + file.readError});
    }
    ModelObject object;
    AddGroupOrThrow(file.objectCount, &file, anglesDegrees, joints,
                    [&](int32_t i, RigitBody& body, ModelDiagnostic* diag) {
                        const bool made = MakeBodyFromObject(file, i, p, object, body, diag);
                        AppendWarnings(object);
                        return made;
                    },
                    firstLinked, lastResult);
}

}  // namespace

const std::vector<ModelDiagnostic>& LastAddDiagnostics() { return lastDiagnostics; }

const AddResult& LastAddResult() { return lastResult; }

bool BodyFromObject(ModelObject& object, int32_t index, int32_t line, Vec3f p, RigitBody& body,
                    ModelDiagnostic* diag) {
    auto reject = [&](std::string reason) {
        if (diag) *diag = {index, line, std::move(reason)};
        return false;
    };
    std::string reason;
    if (!CheckObjectForBody(object, &reason)) return reject(reason);
    BuildBody(body, object, p);
    if (!BodyIsFinite(body)) return reject("the body does not fit 32-bit arithmetic at this position");
    if (!BodyWithinReach(body)) {
        return reject("the body reaches farther than 1e16 from the origin (the walls stand at 4000): "
                      "its arithmetic would overflow within a few steps");
    }
    if (body.radius > kLargestSensibleRadius) {
        object.warnings.push_back(
            {index, line,
             "the body's radius " + std::to_string(body.radius) +
                 " exceeds the walls' distance from the centre (4000): it cannot fit between them",
             Severity::Warning});
    } else if (body.radius < kSmallestSensibleRadius) {
        object.warnings.push_back(
            {index, line,
             "the body's radius " + std::to_string(body.radius) +
                 " is below 0.01, far below the scale the contacts are made for (bodies tens "
                 "of units across)",
             Severity::Warning});
    }
    return true;
}

bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag) {
    if (!ParseModelObject(file, index, object, diag)) return false;
    return BodyFromObject(object, index, file.objectLines[static_cast<size_t>(index)], p, body,
                          diag);
}

void AddModelWarnings(const ModelFile& file, int32_t accepted, std::vector<ModelDiagnostic>& out) {
    if (!file.readError.empty()) return;
    if (file.objectCount == 0) {
        out.push_back({-1, 0,
                       "the file holds no object (a line starting with \"Object \"): it adds no "
                       "body",
                       Severity::Warning});
    } else if (accepted == 0) {
        out.push_back({-1, 0,
                       "every object of the model was rejected: it adds no body",
                       Severity::Warning});
    }
}

AddResult AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees) {
    JointSource joints;
    joints.modelPath = path;
    return GuardedAdd([&](RigitNode** firstLinked) {
        const ModelFile file = LoadModelFile(path);
        AddFromModelFileOrThrow(file, p, anglesDegrees, joints, firstLinked);
    });
}

AddResult AddObjectsFromText(std::string_view text, Vec3f p, Vec3f anglesDegrees,
                             const uint8_t* jointBytes, size_t jointSize) {
    JointSource joints;
    joints.bytes = jointBytes;
    joints.size = jointBytes ? jointSize : 0;
    return GuardedAdd([&](RigitNode** firstLinked) {
        const ModelFile file = ModelFileFromText(text);
        AddFromModelFileOrThrow(file, p, anglesDegrees, joints, firstLinked);
    });
}

AddResult AddMesh(const float* points, int32_t pointCount, const int32_t* triangles,
                  int32_t triangleCount, Vec3f p, Vec3f anglesDegrees) {
    return GuardedAdd([&](RigitNode** firstLinked) {
        AddGroupOrThrow(1, nullptr, anglesDegrees, JointSource{},
                        [&](int32_t, RigitBody& body, ModelDiagnostic* diag) {
                            ModelObject object;
                            if (!ModelObjectFromMesh(points, pointCount, triangles,
                                                     triangleCount, object, diag)) {
                                return false;
                            }
                            const bool made = BodyFromObject(object, 0, 0, p, body, diag);
                            AppendWarnings(object);
                            return made;
                        },
                        firstLinked, lastResult);
    });
}

}  // namespace tb
