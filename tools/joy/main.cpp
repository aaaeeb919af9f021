// tumbrel-joy: writes a model's joint file from a text description, or
// prints a joint file as such a description.
//
//   tumbrel-joy DESCRIPTION [-o OUTPUT.joy]
//   tumbrel-joy --dump [--force] FILE.joy
//
// The weights of every anchor are computed on the bodies that the library
// itself builds from the model (added unturned at the origin), so they
// match the bodies a host will get.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "description.h"
#include "input_file.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "joints/joint_anchor.h"
#include "joints/joint_file.h"
#include "joy_bytes.h"
#include "model/add_objects.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRope = 1;
constexpr int32_t kRod = 0;

int Fail(const std::string& where, const std::string& reason) {
    std::cerr << where << ": " << reason << "\n";
    return 1;
}

// The bodies the library makes from the model, in id order, added at the
// origin without a turn into a fresh world. *rejected is set when an
// object was not made into a body: the library then loads no joint file
// for the model, since its indices would name the wrong bodies.
std::vector<tb::RigitBody*> BuildModel(const std::string& modelPath, bool* rejected) {
    tb::ResetWorld();
    tb::AddObjects(modelPath.c_str(), {0, 0, 0}, {0, 0, 0});
    *rejected = false;
    for (const tb::ModelDiagnostic& d : tb::LastAddDiagnostics()) {
        // A warning: the bodies are made as written.
        if (d.severity == tb::Severity::Warning) continue;
        if (d.objectIndex < 0) {
            // About the file as a whole (it cannot be read; a joint file
            // already there is not loaded).
            std::cerr << modelPath << ": " << d.reason << "\n";
            continue;
        }
        std::cerr << modelPath << ":" << d.line << ": object " << d.objectIndex
                  << " is not made into a body: " << d.reason << "\n";
        *rejected = true;
    }
    tb::world.joints.clear();  // a joint file already beside the model is not ours
    std::vector<tb::RigitBody*> bodies;
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) bodies.push_back(&n->body);
    return bodies;
}

std::string ResolveBeside(const std::string& base, const std::string& path) {
    const fs::path p(path);
    if (p.is_absolute()) return path;
    return (fs::path(base).parent_path() / p).lexically_normal().string();
}

int Build(const std::string& descPath, const std::string& outputArg) {
    std::string text;
    std::string reason;
    if (!tools::ReadInputFile(descPath, text, reason)) {
        return Fail(descPath, "cannot read the description: " + reason);
    }
    joy::Description desc;
    int errorLine = 0;
    std::string error;
    if (!joy::ParseDescription(text, desc, errorLine, error)) {
        return Fail(descPath + ":" + std::to_string(errorLine), error);
    }
    const std::string at = descPath + ":" + std::to_string(desc.modelLine);
    const std::string modelPath = ResolveBeside(descPath, desc.modelPath);
    const std::string joyPath = tb::JointFileName(modelPath);
    if (joyPath.empty()) {
        return Fail(at, "the model path '" + desc.modelPath +
                            "' does not end in .mqo, so the library would look for no joint file");
    }
    bool rejected = false;
    const std::vector<tb::RigitBody*> bodies = BuildModel(modelPath, &rejected);
    if (rejected) {
        return Fail(at, "the library rejects an object of the model '" + modelPath +
                            "', and it loads no joint file for such a model");
    }
    if (bodies.empty()) {
        return Fail(at, "the model '" + modelPath + "' gives no bodies (it cannot be read, or "
                        "every object is rejected)");
    }
    const int32_t count = static_cast<int32_t>(bodies.size());

    std::vector<tb::JoyRecord> entries;
    for (const joy::JointLine& j : desc.joints) {
        const std::string where = descPath + ":" + std::to_string(j.line);
        for (int32_t index : {j.bodyA, j.bodyB}) {
            if (index < 0 || index >= count) {
                return Fail(where, "body index " + std::to_string(index) +
                                       " names no body: the model gives " + std::to_string(count) +
                                       (count == 1 ? " body (index 0)"
                                                   : " bodies (indices 0 to " +
                                                         std::to_string(count - 1) + ")"));
            }
        }
        const tb::RigitBody& a = *bodies[static_cast<size_t>(j.bodyA)];
        const tb::RigitBody& b = *bodies[static_cast<size_t>(j.bodyB)];
        const bool pin = j.bodyA == j.bodyB;
        // A pin's anchor B is a point of the model's space; the file keeps
        // it in the body's frame, and the loader turns it back into the
        // world point where the body is placed.
        const tb::Vec3f localB = pin ? tb::WorldToBody(b, j.anchorB) : j.anchorB;
        if (!j.autoRest && j.restLength < 0.0f) return Fail(where, "the rest length is negative");
        // The weights, and for 'auto' the rest length, computed on the
        // bodies as built: the library's own computation of run-time joints.
        tb::JoyRecord e = tb::JointEntryOnBodies(j.rope ? kRope : kRod, a, j.anchorA, b, localB,
                                                 j.autoRest ? -1.0f : j.restLength,
                                                 j.stiffness, j.motor);
        e.bodyIndexA = j.bodyA;
        e.bodyIndexB = j.bodyB;
        if (const char* problem = tb::JoyRecordProblem(e)) {
            return Fail(where, std::string("the library would skip this joint: ") + problem);
        }
        entries.push_back(e);
    }
    tb::ResetWorld();

    const std::string outPath = outputArg.empty() ? joyPath : outputArg;
    const std::string bytes = joy::EncodeJointFile(entries);
    std::ofstream out(outPath, std::ios::binary);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return Fail(outPath, "cannot write the joint file");
    }
    std::cout << "wrote " << outPath << " (" << entries.size() << " joint"
              << (entries.size() == 1 ? "" : "s") << ")\n";
    return 0;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Why the bytes are not a joint file (a count from 0 to 30 and exactly
// that many entries), or empty when they are one.
std::string NotAJointFile(const std::string& bytes) {
    if (bytes.size() < 4) {
        return "it is " + std::to_string(bytes.size()) + " bytes long, shorter than its count";
    }
    int32_t count = 0;
    for (int k = 3; k >= 0; --k) {
        count = static_cast<int32_t>((static_cast<uint32_t>(count) << 8) |
                                     static_cast<uint8_t>(bytes[static_cast<size_t>(k)]));
    }
    if (count < 0 || count > tb::kMaxJointsPerFile) {
        return "its count " + std::to_string(count) + " is not 0 to 30";
    }
    const size_t expected = 4 + static_cast<size_t>(tb::kJoyRecordSize) * static_cast<size_t>(count);
    if (bytes.size() != expected) {
        return "its count " + std::to_string(count) + " needs " + std::to_string(expected) +
               " bytes, but it has " + std::to_string(bytes.size());
    }
    return "";
}

int Dump(const std::string& joyPath, bool force) {
    std::string bytes;
    std::string reason;
    if (!tools::ReadInputFile(joyPath, bytes, reason, false)) {
        return Fail(joyPath, "cannot read the joint file: " + reason);
    }
    if (!force) {
        if (!EndsWith(joyPath, ".joy")) {
            return Fail(joyPath, "the name does not end in .joy, so it is not a joint file "
                                 "(--force dumps it anyway)");
        }
        const std::string wrong = NotAJointFile(bytes);
        if (!wrong.empty()) {
            return Fail(joyPath, "not a joint file: " + wrong + " (--force dumps it anyway)");
        }
    }
    // Exactly what the loader reads: the first 2520 bytes.
    if (bytes.size() > static_cast<size_t>(tb::kJointFileBlock)) bytes.resize(tb::kJointFileBlock);
    const std::string name = fs::path(joyPath).filename().string();
    std::string stem = name;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".joy") == 0) {
        stem.resize(stem.size() - 4);
    }
    const std::string modelName = stem + ".mqo";
    const std::string modelPath = ResolveBeside(joyPath, modelName);

    std::ostringstream text;
    text << "# " << name << "\n";
    text << "model " << modelName << "\n";
    if (bytes.size() < 4) {
        text << "# no count: the file is shorter than 4 bytes\n";
        std::cout << text.str();
        return 0;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t count = 0;
    for (int k = 3; k >= 0; --k) count = static_cast<int32_t>((static_cast<uint32_t>(count) << 8) | data[k]);
    const size_t complete =
        bytes.size() >= tb::kJoyRecordUsedBytes + 4u
            ? (bytes.size() - 4 - tb::kJoyRecordUsedBytes) / tb::kJoyRecordSize + 1
            : 0;
    size_t used = count <= 0 ? 0 : static_cast<size_t>(count);
    if (used > static_cast<size_t>(tb::kMaxJointsPerFile)) {
        text << "# the count is " << count << "; only the first 30 entries are read\n";
        used = tb::kMaxJointsPerFile;
    }
    if (count <= 0) text << "# the count is " << count << ": no joints\n";
    if (used > complete) {
        text << "# the count is " << count << " but only " << complete
             << " complete entries follow\n";
        used = complete;
    }

    std::vector<tb::RigitBody*> bodies;
    bool built = false;
    for (size_t i = 0; i < used; ++i) {
        const tb::JoyRecord e = tb::DecodeJoyRecord(data + 4 + tb::kJoyRecordSize * i);
        if (const char* problem = tb::JoyRecordProblem(e)) {
            text << "# entry " << i << " is skipped by the loader: " << problem << "\n";
            continue;
        }
        joy::JointLine j;
        j.rope = e.kind == kRope;
        if (e.kind != kRope && e.kind != kRod) text << "# entry " << i << ": kind " << e.kind << " is a rod\n";
        j.bodyA = e.bodyIndexA;
        j.bodyB = e.bodyIndexB;
        j.anchorA = e.anchorA;
        j.anchorB = e.anchorB;
        j.stiffness = e.stiffness;
        j.restLength = e.restLength;
        j.motor = e.motor != 0;
        if (j.bodyA == j.bodyB) {
            // The description gives a pin's anchor B as a point of the
            // model's space, so the model is needed to express it.
            if (!built) {
                bool rejected = false;
                bodies = BuildModel(modelPath, &rejected);
                if (rejected) {
                    text << "# the library rejects an object of the model and loads no "
                            "joint file for it\n";
                }
                built = true;
            }
            if (j.bodyB < 0 || static_cast<size_t>(j.bodyB) >= bodies.size()) {
                return Fail(joyPath, "entry " + std::to_string(i) + " pins body " +
                                         std::to_string(j.bodyB) + ", which the model '" +
                                         modelPath + "' does not give");
            }
            j.anchorB = tb::BodyToWorld(*bodies[static_cast<size_t>(j.bodyB)], e.anchorB);
        }
        text << joy::FormatJoint(j) << "\n";
    }
    tb::ResetWorld();
    std::cout << text.str();
    return 0;
}

const char kUsage[] =
    "usage: tumbrel-joy DESCRIPTION [-o OUTPUT.joy]\n"
    "       tumbrel-joy --dump [--force] FILE.joy\n"
    "Writes a model's joint file from a text description (default: beside the\n"
    "model), or prints a joint file as a description. --dump refuses a file\n"
    "whose name does not end in .joy or whose size does not fit its count;\n"
    "--force dumps it anyway.\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() == 2 && args[0] == "--dump") return Dump(args[1], false);
    if (args.size() == 3 && args[0] == "--dump" && args[1] == "--force") return Dump(args[2], true);
    if (args.size() == 3 && args[0] == "--force" && args[1] == "--dump") return Dump(args[2], true);
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return Build(args[0], "");
    if (args.size() == 3 && !args[0].empty() && args[0][0] != '-' && args[1] == "-o") {
        return Build(args[0], args[2]);
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tools::GuardMain("tumbrel-joy", [&] { return Run(args); });
}
