// Adding a model file: one body per accepted object, the bodies placed at
// one position and turned as a group about their common centre, then the
// model's joint file.
#include "model/add_objects.h"

#include <cstddef>
#include <memory>
#include <string>

#include "dynamics/mechanics.h"
#include "joints/joint_file.h"
#include "model/body_build.h"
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

void AppendWarnings(const ModelObject& object) {
    lastDiagnostics.insert(lastDiagnostics.end(), object.warnings.begin(), object.warnings.end());
}

// Everything AddObjects does except advancing the group counter. The new
// bodies are built first and linked only when all of them exist, so that
// running out of memory while building leaves the list as it was;
// *firstLinked is the first node linked (for undoing a later failure).
void AddObjectsOrThrow(const char* path, Vec3f p, Vec3f anglesDegrees,
                       RigitNode** firstLinked) {
    const ModelFile file = LoadModelFile(path);
    if (path && !file.readError.empty()) {
        lastDiagnostics.push_back({-1, 0, "cannot read the model file: " + file.readError});
    }
    // The joint file names this call's bodies relative to its first one.
    const int32_t firstId = NextBodyId();
    std::vector<std::unique_ptr<RigitNode>> built;
    bool rejected = false;
    {
        ModelObject object;
        for (int32_t i = 0; i < file.objectCount; ++i) {
            auto node = std::make_unique<RigitNode>();
            ModelDiagnostic diag;
            const bool made = MakeBodyFromObject(file, i, p, object, node->body, &diag);
            AppendWarnings(object);
            if (!made) {
                lastDiagnostics.push_back(diag);
                rejected = true;
                continue;
            }
            built.push_back(std::move(node));
        }
    }
    AddModelWarnings(file, static_cast<int32_t>(built.size()), lastDiagnostics);
    if (path && FileExists(JointFileName(path).c_str())) {
        // Room for every joint the file may hold, so appending them cannot
        // fail once the bodies are linked.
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
    }
    if (!path) return;
    // The joint file counts bodies by their object's place in the file.
    // Once an object is rejected the later bodies' ids no longer follow
    // that count, and the joints would tie the wrong bodies together: the
    // joint file is then left out, with a diagnostic.
    if (rejected) {
        if (FileExists(JointFileName(path).c_str())) {
            lastDiagnostics.push_back(
                {-1, 0, "joint file not loaded: an object of the model was rejected, so its "
                        "body indices would name the wrong bodies"});
        }
        return;
    }
    LoadJointFile(path, firstId);
}

}  // namespace

const std::vector<ModelDiagnostic>& LastAddDiagnostics() { return lastDiagnostics; }

bool MakeBodyFromObject(const ModelFile& file, int32_t index, Vec3f p, ModelObject& object,
                        RigitBody& body, ModelDiagnostic* diag) {
    if (!ParseModelObject(file, index, object, diag)) return false;
    const int32_t line = file.objectLines[static_cast<size_t>(index)];
    auto reject = [&](std::string reason) {
        if (diag) *diag = {index, line, std::move(reason)};
        return false;
    };
    std::string reason;
    if (!CheckObjectForBody(object, &reason)) return reject(reason);
    BuildBody(body, object, p);
    if (!BodyIsFinite(body)) return reject("the body does not fit 32-bit arithmetic at this position");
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

void AddObjects(const char* path, Vec3f p, Vec3f anglesDegrees) {
    RigitNode* firstLinked = nullptr;
    const size_t jointsBefore = world.joints.size();
    try {
        lastDiagnostics.clear();
        AddObjectsOrThrow(path, p, anglesDegrees, &firstLinked);
    } catch (...) {
        // Out of memory part way: the world goes back to how it was, as
        // for a file that cannot be read.
        world.joints.erase(world.joints.begin() + static_cast<std::ptrdiff_t>(jointsBefore),
                           world.joints.end());
        if (firstLinked) RemoveBodiesFrom(firstLinked);
        lastDiagnostics.clear();
        try {
            lastDiagnostics.push_back({-1, 0, "out of memory while adding the model: no body "
                                              "was added"});
        } catch (...) {
        }
    }
    world.groupCounter += 1;
}

}  // namespace tb
