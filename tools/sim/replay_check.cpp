/*
 * Tests whether saving and loading the library's state disturbs a simulation, by comparing state
 * hashes step by step. CheckReplay records the hashes of one run, restores the starting state, and
 * runs the scene again with a hook that performs the detour from inside the step callback. The TB_
 * and TBX_ calls take no world handle and all act on the same state, so the order of saves, loads
 * and runs matters. What goes wrong is reported as text in report.problem.
 */
#include "replay_check.h"

#include <cstdint>
#include <vector>

#include "runner.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace sim {

namespace {

constexpr long long kLongestReplay = 600;

uint64_t Hash() {
    unsigned int h[2] = {0, 0};
    TBX_StateHash(h);
    return h[0] | (static_cast<uint64_t>(h[1]) << 32);
}

bool Run(const Scene& scene, const RunHooks& hooks, std::string& problem) {
    Runner runner(scene);
    RunResult result;
    if (!runner.Run(hooks, result)) {
        problem = result.error;
        return false;
    }
    return true;
}

std::string StepText(long long step) { return "step " + std::to_string(step); }

}  // namespace

bool CheckReplay(const Scene& scene, ReplayReport& report) {
    report = ReplayReport{};
    // Both runs start from the same world: the state before the first
    // (a clear keeps the group counter, which the hash includes).
    std::vector<unsigned char> start(static_cast<size_t>(TBX_SaveState(nullptr, 0)));
    TBX_SaveState(start.data(), static_cast<int>(start.size()));
    std::vector<uint64_t> plain;
    RunHooks record;
    // Entry i holds the hash after step i + 1, which is why step numbers in the messages add 1 to
    // an index.
    record.afterStep = [&](long long) { plain.push_back(Hash()); };
    if (!Run(scene, record, report.problem)) return false;
    const long long total = static_cast<long long>(plain.size());
    if (total == 0) {
        report.problem = "the scene takes no steps";
        return false;
    }
    // Seven steps give k = 3 and n = 4, and 5000 give k = 2500 with n cut to 600. A single step
    // gives k = 1 and n = 1, so the detour then steps past the scene's end.
    const long long k = total / 2 > 0 ? total / 2 : 1;
    long long n = total - k;
    if (n < 1) n = 1;
    if (n > kLongestReplay) n = kLongestReplay;
    report.savedAt = k;
    report.replayed = n;

    TBX_LoadState(start.data(), static_cast<int>(start.size()));
    std::vector<uint64_t> detour;
    std::string& problem = report.problem;
    RunHooks hooks;
    hooks.afterStep = [&](long long done) {
        // Recorded before the detour begins, so the entry for step k belongs to the scene itself
        // and not to the replay.
        detour.push_back(Hash());
        if (done != k || !problem.empty()) return;
        const uint64_t atK = Hash();
        const int size = TBX_SaveState(nullptr, 0);
        std::vector<unsigned char> saved(static_cast<size_t>(size > 0 ? size : 0));
        if (size <= 0 || TBX_SaveState(saved.data(), size) != size) {
            problem = "the state could not be saved at " + StepText(k);
            return;
        }
        report.stateBytes = size;
        std::vector<uint64_t> first;
        for (long long i = 0; i < n; ++i) {
            TB_Oparation();
            first.push_back(Hash());
        }
        for (int pass = 0; pass < 2 && problem.empty(); ++pass) {
            const int code = TBX_LoadState(saved.data(), size);
            if (code != TBX_OK) {
                problem = "the state saved at " + StepText(k) + " was refused (" +
                          std::to_string(code) + ")";
            } else if (Hash() != atK) {
                // Checked right after the load, so a faulty restore is told apart from a replay
                // that drifts later.
                problem = "loading the state saved at " + StepText(k) + " changed its hash";
            }
            if (pass == 1) break;  // the scene goes on from the load
            for (long long i = 0; i < n && problem.empty(); ++i) {
                TB_Oparation();
                if (Hash() != first[static_cast<size_t>(i)]) {
                    problem = "the replay from " + StepText(k) + " parts from the run at " +
                              StepText(k + i + 1);
                }
            }
        }
    };
    // Run can succeed while the hook has stored a problem, so both are tested below.
    const bool ran = Run(scene, hooks, problem);
    TB_Clear();
    if (!ran || !problem.empty()) return false;
    for (size_t i = 0; i < plain.size(); ++i) {
        // The size test catches a second run that stopped early and would otherwise be read past
        // its end.
        if (i >= detour.size() || detour[i] != plain[i]) {
            problem = "after the replay the scene parts from its plain run at " +
                      StepText(static_cast<long long>(i) + 1);
            return false;
        }
    }
    return true;
}

}  // namespace sim
