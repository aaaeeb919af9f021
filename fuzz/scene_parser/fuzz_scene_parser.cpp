// Scene text of any bytes: the parser must not crash, and what it accepts
// must be what the runner relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "scene.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

// NaN needs the isfinite test, since comparing it with 1e9 is false and would let it through. A
// magnitude of exactly 1e9 still passes.
bool Finite(const double* v, int n) {
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(v[k]) || std::fabs(v[k]) > 1e9) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::Scene scene;
    sim::ParseError error;
    if (!sim::ParseScene(text, "fuzz.scene", scene, error)) {
        Require(error.line >= 1);
        Require(!error.reason.empty());
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the file name passed in.
        Require(error.Message().rfind("fuzz.scene:", 0) == 0);
        return 0;
    }
    Require(scene.frames >= 1 && scene.frames <= 100);
    Require(scene.TotalSteps() >= 0 && scene.TotalSteps() <= 100000000);
    std::set<std::string> names;
    int lastLine = 0;
    for (const sim::Command& c : scene.commands) {
        // Strictly increasing from 0, so numbering starts at 1 or later and no two commands share
        // a line: 1, 3, 4 passes, 3, 3 aborts.
        Require(c.line > lastLine);
        lastLine = c.line;
        // Checked for every kind of command, so values a command has no use for must be finite
        // too.
        Require(Finite(c.values, 6));
        Require(Finite(c.hand.origin, 3));
        // A named body always refers to a model line above it.
        if (!c.body.name.empty()) Require(names.count(c.body.name) == 1);
        // With no name and a negative id the command refers to no body, which only the kinds
        // listed here may do. A kind missing from the list counts as needing one.
        if (c.body.name.empty() && c.body.id < 0) {
            bool needsBody = c.kind != sim::CommandKind::Model && c.kind != sim::CommandKind::Step &&
                             c.kind != sim::CommandKind::Sweep && c.kind != sim::CommandKind::Hand &&
                             c.kind != sim::CommandKind::Delete && c.kind != sim::CommandKind::Clear &&
                             c.kind != sim::CommandKind::GravitySwitch &&
                             c.kind != sim::CommandKind::Save && c.kind != sim::CommandKind::Load &&
                             c.kind != sim::CommandKind::ExpectBodies &&
                             !(c.kind == sim::CommandKind::ExpectHolding && c.holdsNothing);
            Require(!needsBody);
        }
        // The name is added after the reference check above, so a model line cannot refer to
        // itself. The insert reports false for a name already present, which makes duplicates
        // abort; unnamed models are not tracked.
        if (c.kind == sim::CommandKind::Model) {
            Require(!c.path.empty());
            if (!c.name.empty()) Require(names.insert(c.name).second);
        }
        if (c.kind == sim::CommandKind::Step || c.kind == sim::CommandKind::Sweep)
            Require(c.count >= 1);
        if (c.kind == sim::CommandKind::Flag) Require(c.integer >= 0 && c.integer <= 255);
        if (c.kind == sim::CommandKind::Save || c.kind == sim::CommandKind::Load)
            Require(!c.name.empty());
    }
    return 0;
}
