/*
 * Plays a scene's commands in order against the library and collects step counts, timing, warnings
 * and failed expectations. Run resets the world and passes each command to Execute, which resolves
 * the body it names to a library id where one is needed, then calls the library directly or
 * through a helper. The body list, name table and hand settings are state shared by these methods,
 * and the commands that add or remove bodies must keep that list in line with the library's own. A
 * helper that returns false stops the run, while a failed expectation is only recorded.
 */
#include "runner.h"

#include "input_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "input_file.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace sim {

namespace {

// Bodies are built with this flag byte (bits 1, 2 and 8).
constexpr int kBuiltFlag = 11;
// The built flag 11 (8 + 2 + 1) lacks this bit, so a new body survives a delete command until a
// flag command gives it a value that contains 4, such as 15.
constexpr int kDeleteBit = 4;

// Three values are passed whatever the format uses; printf ignores surplus arguments, so callers
// fill the unused ones with 0. Text beyond 127 characters is cut off.
std::string Format(const char* fmt, double a, double b, double c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

}  // namespace

BodyState ReadBody(int id) {
    TB_Vec3d position{}, up{};
    BodyState s;
    s.id = id;
    TB_GetRigitStat(id, &position, &up, &s.rest);
    s.position[0] = position.x;
    s.position[1] = position.y;
    s.position[2] = position.z;
    s.up[0] = up.x;
    s.up[1] = up.y;
    s.up[2] = up.z;
    return s;
}

std::vector<int> Runner::LiveIds() const {
    std::vector<int> ids;
    ids.reserve(bodies_.size());
    for (const LiveBody& b : bodies_) ids.push_back(b.id);
    return ids;
}

std::string Runner::Where(const Command& cmd) const {
    return scene_.file + ":" + std::to_string(cmd.line) + ": ";
}

// The first command that fails ends the run at once, so result then holds the steps, failures and
// warnings gathered up to that line.
bool Runner::Run(const RunHooks& hooks, RunResult& result) {
    result = RunResult();
    TB_Clear();
    bodies_.clear();
    named_.clear();
    nextSerial_ = 0;
    hand_ = HandSettings();
    for (const Command& cmd : scene_.commands)
        if (!Execute(cmd, hooks, result)) return false;
    return true;
}

void Runner::Step(const RunHooks& hooks, RunResult& result) {
    if (hooks.beforeStep) hooks.beforeStep(result.steps);
    // The clock runs around the library call alone, so time spent in the hooks does not count
    // towards stepSeconds.
    auto start = std::chrono::steady_clock::now();
    TB_Oparation();
    auto end = std::chrono::steady_clock::now();
    result.stepSeconds += std::chrono::duration<double>(end - start).count();
    result.steps += 1;
    if (hooks.afterStep) hooks.afterStep(result.steps);
}

void Runner::SetHand(const HandSettings& h) {
    // The settings are remembered because a sweep starts from them and a save stores them.
    hand_ = h;
    TB_Vec3d origin{h.origin[0], h.origin[1], h.origin[2]};
    TB_SetRigitHand(&origin, h.yaw, h.pitch, h.turn, h.tilt, h.mode, h.signKeep, h.viewTurn);
}

bool Runner::Resolve(const Command& cmd, const BodyRef& ref, int& id, RunResult& result) const {
    if (ref.name.empty()) {
        // A number names whichever body has that id now, as for a host.
        id = ref.id;
        // The id is searched for in the runner's own list, so an id that is not live stops the run
        // here before it reaches the library.
        for (const LiveBody& b : bodies_)
            if (b.id == id) return true;
        result.error = Where(cmd) + "no live body has id " + std::to_string(id);
        return false;
    }
    auto it = named_.find(ref.name);
    if (it == named_.end()) {
        result.error = Where(cmd) + "the model named " + ref.name + " has not been added";
        return false;
    }
    // A parsed index carries no sign, so only the upper end is tested. The parser cannot do this,
    // since the number of bodies is known only once the model has been added.
    if (ref.index >= static_cast<int>(it->second.size())) {
        result.error = Where(cmd) + ref.Text() + ": the model " + ref.name + " added only " +
                       std::to_string(it->second.size()) + " bodies";
        return false;
    }
    // A name keeps meaning the body its line added, also when a later
    // body has been given the same id after that one was deleted.
    long long serial = it->second[static_cast<size_t>(ref.index)];
    // Serials, unlike ids, identify one added body. If box added serials 5, 6 and 7, box.1 looks
    // for serial 6 and returns whatever id that body has; when no live body carries 6, it has been
    // removed.
    for (const LiveBody& b : bodies_) {
        if (b.serial == serial) {
            id = b.id;
            return true;
        }
    }
    result.error = Where(cmd) + "no live body " + ref.Text() + ": it has been removed";
    return false;
}

// The runner's list must match the library's count; a mismatch means the
// ids it hands out are wrong, and nothing after it could be trusted.
bool Runner::CheckCount(const Command& cmd, RunResult& result) const {
    // Only the number of bodies is compared, not their ids.
    int count = TB_GetRigitNum();
    if (count == static_cast<int>(bodies_.size())) return true;
    result.error = Where(cmd) + "the library reports " + std::to_string(count) +
                   " bodies where the scene expects " + std::to_string(bodies_.size());
    return false;
}

namespace {

// One line of TBX_GetLastError or TBX_GetLastWarnings: "object I, line
// L: reason", "line L: reason" or "reason".
struct Diagnostic {
    int object = -1;
    int line = 0;
    std::string reason;
};

std::vector<Diagnostic> ParseDiagnostics(const std::string& text) {
    std::vector<Diagnostic> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (line.empty()) continue;
        // Each pattern fills its own record, because sscanf may store a number before the rest of
        // the pattern fails to match.
        Diagnostic object;
        Diagnostic model;
        int used = 0;
        if (std::sscanf(line.c_str(), "object %d, line %d: %n", &object.object, &object.line,
                        &used) == 2 &&
            used > 0) {
            object.reason = line.substr(static_cast<size_t>(used));
            out.push_back(object);
        } else if (std::sscanf(line.c_str(), "line %d: %n", &model.line, &used) == 1 && used > 0) {
            model.reason = line.substr(static_cast<size_t>(used));
            out.push_back(model);
        } else {
            model.line = 0;
            model.reason = line;
            out.push_back(model);
        }
    }
    return out;
}

// The errors as "PATH:L: object I: reason" (no object part for the model
// as a whole), joined by "; ".
std::string RejectionReasons(const std::string& path, const std::string& errors) {
    std::string reasons;
    for (const Diagnostic& d : ParseDiagnostics(errors)) {
        if (!reasons.empty()) reasons += "; ";
        reasons += path + ":" + std::to_string(d.line) + ": ";
        if (d.object >= 0) reasons += "object " + std::to_string(d.object) + ": ";
        reasons += d.reason;
    }
    return reasons;
}

}  // namespace

bool Runner::AddModel(const Command& cmd, RunResult& result) {
    std::string path = ResolvePath(scene_, cmd.path);
    std::string head;
    std::string reason;
    // This gives a plain reason when the file cannot be read. The content in head is not used
    // further, as the library is handed the path.
    if (!tools::ReadInputFile(path, head, reason, true, 1)) {
        result.error = Where(cmd) + "cannot open model file " + path + ": " + reason;
        return false;
    }
    int first = -1;
    int added = 0;
    TBX_AddRigitObjectEx(path.c_str(), cmd.values[0], cmd.values[1],
                                            cmd.values[2], cmd.values[3], cmd.values[4],
                                            cmd.values[5], &first, &added);
    std::vector<long long> serials;
    for (int k = 0; k < added; ++k) {
        // Ids are taken to run on from first: with first 4 and added 3, the bodies are 4, 5 and 6,
        // each with a fresh serial. This happens before errors are examined, so the list also
        // covers bodies added by a call that reported one.
        bodies_.push_back({first + k, kBuiltFlag, nextSerial_});
        serials.push_back(nextSerial_++);
    }
    if (!cmd.name.empty()) named_[cmd.name] = serials;

    for (const Diagnostic& d : ParseDiagnostics(TBX_GetLastWarnings())) {
        // Warnings are copied before the error check, so a rejected model still reports them. The
        // object number is left out of the text.
        result.warnings.push_back(path + ":" + std::to_string(d.line) + ": warning: " + d.reason);
    }
    const std::string errors = TBX_GetLastError();
    if (!errors.empty()) {
        result.error = Where(cmd) + "the library rejected model " + cmd.path + ": " +
                       RejectionReasons(path, errors);
        return false;
    }
    if (added <= 0) {
        result.error = Where(cmd) + "model " + cmd.path + " added no bodies";
        return false;
    }
    return CheckCount(cmd, result);
}

void Runner::Check(const Command& cmd, bool ok, const std::string& actual,
                   RunResult& result) const {
    if (!ok) result.failures.push_back(Where(cmd) + "expect failed: " + cmd.text + " (" + actual + ")");
}

bool Runner::Save(const Command& cmd, RunResult& result) {
    SavedState s;
    // The call without a buffer asks for the size, and the second one below fills a buffer of that
    // size.
    const int size = TBX_SaveState(nullptr, 0);
    if (size > 0) {
        s.bytes.resize(static_cast<size_t>(size));
        // A different size on the second call counts as a failure; emptying the bytes sends it to
        // the same error as a size of 0 or less.
        if (TBX_SaveState(s.bytes.data(), size) != size) s.bytes.clear();
    }
    if (s.bytes.empty()) {
        result.error = Where(cmd) + "save " + cmd.name + ": the state could not be saved (" +
                       std::to_string(size) + ")";
        return false;
    }
    s.bodies = bodies_;
    s.hand = hand_;
    // Saving under a name already used in the run replaces the earlier state.
    saved_[cmd.name] = std::move(s);
    return true;
}

bool Runner::Load(const Command& cmd, RunResult& result) {
    auto it = saved_.find(cmd.name);
    if (it == saved_.end()) {
        result.error = Where(cmd) + "load " + cmd.name + ": no state of that name was saved";
        return false;
    }
    const SavedState& s = it->second;
    const int code = TBX_LoadState(s.bytes.data(), static_cast<int>(s.bytes.size()));
    if (code != TBX_OK) {
        result.error = Where(cmd) + "load " + cmd.name + ": refused (" + std::to_string(code) + ")";
        return false;
    }
    // The runner's records change only after the library has accepted the state. nextSerial_ is
    // not wound back: with serials 0 to 2 saved and 3 added later, the next body after a load gets
    // 4, so a name for body 3 cannot come to mean another one.
    bodies_ = s.bodies;
    hand_ = s.hand;
    return true;
}

bool Runner::Execute(const Command& cmd, const RunHooks& hooks, RunResult& result) {
    int id = -1;
    // "expect holding none" names no body, so it must skip the lookup, which would otherwise stop
    // the run.
    bool needsBody = cmd.kind == CommandKind::Mass || cmd.kind == CommandKind::GravityDamping ||
                     cmd.kind == CommandKind::Flag || cmd.kind == CommandKind::Velocity ||
                     cmd.kind == CommandKind::Player || cmd.kind == CommandKind::ExpectAsleep ||
                     cmd.kind == CommandKind::ExpectAwake || cmd.kind == CommandKind::ExpectAbove ||
                     cmd.kind == CommandKind::ExpectBelow ||
                     cmd.kind == CommandKind::ExpectNear ||
                     (cmd.kind == CommandKind::ExpectHolding && !cmd.holdsNothing);
    if (needsBody && !Resolve(cmd, cmd.body, id, result)) return false;

    switch (cmd.kind) {
    case CommandKind::Model:
        return AddModel(cmd, result);
    case CommandKind::Step:
        for (long long k = 0; k < cmd.count; ++k) Step(hooks, result);
        return true;
    case CommandKind::Mass:
        TB_SetRigit_m_and_f(id, cmd.values[0], cmd.values[1]);
        return true;
    case CommandKind::GravityDamping:
        TB_SetRigitGraDam(id, cmd.values[0], cmd.values[1]);
        return true;
    case CommandKind::Flag:
        TB_SetRigitFlag(id, cmd.integer);
        // The delete command relies on this copy of the flag to drop the same bodies as the
        // library.
        for (LiveBody& b : bodies_)
            if (b.id == id) b.flag = cmd.integer;
        return true;
    case CommandKind::Velocity: {
        TB_Vec3d delta{cmd.values[0], cmd.values[1], cmd.values[2]};
        TB_SetRigitAddSpd(id, &delta);
        return true;
    }
    case CommandKind::GravitySwitch:
        TB_SetGravitySwitch();
        return true;
    case CommandKind::Player:
        TB_SetRigitPlayer(id);
        return true;
    case CommandKind::Hand:
        SetHand(cmd.hand);
        return true;
    case CommandKind::Sweep: {
        // The hand's angles move in equal parts from where they are to the
        // line's angles, one part before each step.
        HandSettings from = hand_;
        for (long long k = 1; k <= cmd.count; ++k) {
            // Origin, turn, tilt and the switches take the line's values from the first step; only
            // yaw and pitch are spread out. From yaw 0 to 90 in 3 steps, the hand is set to 30, 60
            // and 90.
            HandSettings h = cmd.hand;
            double t = static_cast<double>(k) / static_cast<double>(cmd.count);
            h.yaw = from.yaw + (cmd.hand.yaw - from.yaw) * t;
            h.pitch = from.pitch + (cmd.hand.pitch - from.pitch) * t;
            SetHand(h);
            Step(hooks, result);
        }
        return true;
    }
    case CommandKind::Delete:
        TB_Delete();
        // remove_if keeps the remaining bodies in order. The name table is left alone, so a
        // deleted body's name is reported as removed rather than as unknown.
        bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(),
                                     [](const LiveBody& b) { return (b.flag & kDeleteBit) != 0; }),
                      bodies_.end());
        return CheckCount(cmd, result);
    case CommandKind::Clear:
        TB_Clear();
        bodies_.clear();
        return CheckCount(cmd, result);
    case CommandKind::Save:
        return Save(cmd, result);
    case CommandKind::Load:
        return Load(cmd, result);
    case CommandKind::ExpectAsleep:
    case CommandKind::ExpectAwake: {
        BodyState s = ReadBody(id);
        bool wanted = cmd.kind == CommandKind::ExpectAsleep;
        Check(cmd, s.Asleep() == wanted, "rest counter " + std::to_string(s.rest), result);
        return true;
    }
    case CommandKind::ExpectAbove:
    case CommandKind::ExpectBelow: {
        BodyState s = ReadBody(id);
        // Both comparisons are strict, so a body exactly at the height fails above as well as
        // below.
        bool above = s.position[1] > cmd.values[0];
        bool below = s.position[1] < cmd.values[0];
        Check(cmd, cmd.kind == CommandKind::ExpectAbove ? above : below,
              Format("y is %.3f", s.position[1], 0, 0), result);
        return true;
    }
    case CommandKind::ExpectNear: {
        BodyState s = ReadBody(id);
        double dx = s.position[0] - cmd.values[0];
        double dy = s.position[1] - cmd.values[1];
        double dz = s.position[2] - cmd.values[2];
        double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        Check(cmd, distance <= cmd.values[3],
              Format("at %.3f %.3f %.3f", s.position[0], s.position[1], s.position[2]) +
                  Format(", %.3f away", distance, 0, 0),
              result);
        return true;
    }
    case CommandKind::ExpectHolding: {
        int held = -1;
        double distance = 0;
        TB_GetRigitHand(&held, &distance);
        // An id of -1 stands for an empty hand, which is also the value held starts with.
        bool ok = cmd.holdsNothing ? held == -1 : held == id;
        Check(cmd, ok, held == -1 ? "holding nothing" : "holding id " + std::to_string(held),
              result);
        return true;
    }
    case CommandKind::ExpectBodies: {
        int count = TB_GetRigitNum();
        Check(cmd, count == cmd.integer, std::to_string(count) + " bodies", result);
        return true;
    }
    }
    return true;
}

}  // namespace sim
