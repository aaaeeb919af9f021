// Runs a parsed scene through the library's exported functions, as a host
// does, keeping track of the ids of the bodies it has added.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scene.h"

namespace sim {

// A body is asleep when its rest counter is above this.
constexpr int kSleepFrames = 30;

struct BodyState {
    int id = 0;
    double position[3] = {};
    double up[3] = {};
    int rest = 0;

    bool Asleep() const { return rest > kSleepFrames; }
};

// TB_GetRigitStat of one body.
BodyState ReadBody(int id);

struct RunHooks {
    // Before every TB_Oparation, with the number of steps done so far.
    std::function<void(long long stepsDone)> beforeStep;
    // After every TB_Oparation, with the number of steps done including it.
    std::function<void(long long stepsDone)> afterStep;
};

struct RunResult {
    long long steps = 0;
    double stepSeconds = 0;            // time spent inside TB_Oparation
    std::vector<std::string> failures; // failed expect lines, "file:line: ..."
    std::string error;                 // the line that stopped the run, or empty
    std::vector<std::string> warnings; // the model reader's warnings, "file:line: ..."
};

class Runner {
public:
    explicit Runner(const Scene& scene) : scene_(scene) {}

    // Clears the world, then runs every command. False when a line stops the
    // run (result.error); expect failures do not stop it.
    bool Run(const RunHooks& hooks, RunResult& result);

    // Ids of the live bodies, in the library's list order.
    std::vector<int> LiveIds() const;

private:
    struct LiveBody {
        int id;
        int flag;         // the flag byte as this runner last set it
        long long serial; // unique per added body: ids are reused after a delete
    };

    // A kept state: the library's and this runner's own records of the
    // bodies and the hand, so that names resolve as they did at the save.
    struct SavedState {
        std::vector<unsigned char> bytes;
        std::vector<LiveBody> bodies;
        HandSettings hand;
    };

    bool Execute(const Command& cmd, const RunHooks& hooks, RunResult& result);
    bool Save(const Command& cmd, RunResult& result);
    bool Load(const Command& cmd, RunResult& result);
    bool AddModel(const Command& cmd, RunResult& result);
    bool Resolve(const Command& cmd, const BodyRef& ref, int& id, RunResult& result) const;
    bool CheckCount(const Command& cmd, RunResult& result) const;
    void Step(const RunHooks& hooks, RunResult& result);
    void SetHand(const HandSettings& hand);
    void Check(const Command& cmd, bool ok, const std::string& actual, RunResult& result) const;
    std::string Where(const Command& cmd) const;

    const Scene& scene_;
    std::vector<LiveBody> bodies_;
    // name -> serials of the bodies its model line added
    std::map<std::string, std::vector<long long>> named_;
    long long nextSerial_ = 0;
    HandSettings hand_;
    std::map<std::string, SavedState> saved_;
};

}  // namespace sim
