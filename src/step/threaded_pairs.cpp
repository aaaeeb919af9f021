#include "step/threaded_pairs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/worker_pool.h"
#include "step/body_groups.h"
#include "step/pair_turns.h"
#include "step/step.h"
#include "world/world.h"

namespace tb {

namespace {

constexpr int32_t kMostThreads = 64;
constexpr double kRelativeMargin = 1e-5;  // as in the grouping
constexpr double kAbsoluteMargin = 1e-9;
constexpr std::size_t kMostStrayedChecked = 256;

int32_t threadCount = 1;
ThreadedStepCounts counts;

struct WorkerScratch {
    PairGrid grid;
    std::vector<int32_t> partners;
};

struct ThreadedStep {
    BodyGroups groups;
    std::vector<int32_t> tasks;        // the busy groups, larger first
    std::vector<WorkerScratch> scratch;  // one per worker
    std::vector<RigitBody> saved;      // the busy groups' bodies before the turns
    std::vector<double> low, high;     // per body: the box its centre swept
    std::vector<uint8_t> strayed;      // per body: left its margin
};

ThreadedStep& State() {
    static ThreadedStep state;
    return state;
}

void Extend(ThreadedStep& t, int32_t i) {
    const Vec3f p = t.groups.nodes[i]->body.position;
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        // Written so that a position that is not a number widens the box
        // to everything.
        if (!(c[k] >= t.low[3 * i + k])) t.low[3 * i + k] = std::isnan(c[k]) ? -HUGE_VAL : c[k];
        if (!(c[k] <= t.high[3 * i + k])) t.high[3 * i + k] = std::isnan(c[k]) ? HUGE_VAL : c[k];
    }
}

void RunGroup(void* context, int32_t task, int32_t worker) {
    ThreadedStep& t = *static_cast<ThreadedStep*>(context);
    const int32_t g = t.tasks[task];
    const int32_t first = t.groups.start[g];
    const int32_t end = t.groups.start[g + 1];
    for (int32_t i = first; i < end; ++i) {
        t.saved[i] = t.groups.nodes[i]->body;
        for (int k = 0; k < 3; ++k) t.low[3 * i + k] = t.high[3 * i + k] = t.groups.centre[3 * i + k];
    }
    WorkerScratch& s = t.scratch[worker];
    SyncPairGrid(s.grid, &t.groups.nodes[first], end - first);
    TurnsOverGrid(s.grid, s.partners, [&t, first](int32_t local) { Extend(t, first + local); });
    for (int32_t i = first; i < end; ++i) {
        const double m = t.groups.margin[i];
        bool out = false;
        for (int k = 0; k < 3; ++k) {
            const double c = t.groups.centre[3 * i + k];
            out = out || !(t.high[3 * i + k] - c <= m) || !(c - t.low[3 * i + k] <= m);
        }
        t.strayed[i] = out ? 1 : 0;
    }
}

// True when a body that left its margin may have met a body of another
// group: their swept boxes come within the sphere test's reach.
bool GroupsMet(ThreadedStep& t) {
    const BodyGroups& g = t.groups;
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    std::vector<int32_t> groupAt(n);
    std::vector<uint8_t> busy(n, 0);
    for (int32_t k = 0; k < GroupCount(g); ++k) {
        for (int32_t i = g.start[k]; i < g.start[k + 1]; ++i) {
            groupAt[i] = k;
            busy[i] = g.quiet[k] ? 0 : 1;
        }
    }
    std::vector<int32_t> strayed;
    for (int32_t i = 0; i < n; ++i) {
        if (busy[i] && t.strayed[i]) strayed.push_back(i);
    }
    if (strayed.empty()) return false;
    if (strayed.size() > kMostStrayedChecked) return true;
    auto lowOf = [&](int32_t i, int k) { return busy[i] ? t.low[3 * i + k] : g.centre[3 * i + k]; };
    auto highOf = [&](int32_t i, int k) { return busy[i] ? t.high[3 * i + k] : g.centre[3 * i + k]; };
    for (int32_t s : strayed) {
        const double rs = g.nodes[s]->body.radius;
        for (int32_t j = 0; j < n; ++j) {
            if (groupAt[j] == groupAt[s]) continue;
            const double reach = (rs + g.nodes[j]->body.radius) * (1 + kRelativeMargin) + kAbsoluteMargin;
            bool apart = false;
            for (int k = 0; k < 3 && !apart; ++k) {
                apart = lowOf(j, k) - highOf(s, k) > reach || lowOf(s, k) - highOf(j, k) > reach;
            }
            if (!apart) return true;
        }
    }
    return false;
}

}  // namespace

void SetStepThreads(int32_t n) {
    if (n == 0) n = HardwareThreads();
    threadCount = std::max(1, std::min(n, kMostThreads));
    if (!WorkerThreadsAvailable()) threadCount = 1;
}

int32_t StepThreads() { return threadCount; }

bool BodiesInGroupsOnThreads() {
    if (threadCount <= 1) return false;
    ThreadedStep& t = State();
    counts.lastGroups = 0;
    counts.lastBusyGroups = 0;
    if (!GroupBodies(world, t.groups)) return false;
    const BodyGroups& g = t.groups;
    t.tasks.clear();
    for (int32_t k = 0; k < GroupCount(g); ++k) {
        if (!g.quiet[k]) t.tasks.push_back(k);
    }
    counts.lastGroups = GroupCount(g);
    counts.lastBusyGroups = static_cast<int32_t>(t.tasks.size());
    if (t.tasks.size() < 2) return false;
    std::stable_sort(t.tasks.begin(), t.tasks.end(), [&g](int32_t a, int32_t b) {
        return g.start[a + 1] - g.start[a] > g.start[b + 1] - g.start[b];
    });

    const std::size_t n = g.nodes.size();
    if (t.saved.size() < n) t.saved.resize(n);
    t.low.resize(3 * n);
    t.high.resize(3 * n);
    t.strayed.assign(n, 0);
    if (t.scratch.size() < static_cast<std::size_t>(threadCount)) t.scratch.resize(threadCount);
    RigitBody* const heldBefore = world.hand.heldBody;

    RunParallel(threadCount, static_cast<int32_t>(t.tasks.size()), RunGroup, &t);
    ++counts.threadedSteps;
    counts.groups += t.tasks.size();
    if (!GroupsMet(t)) return true;

    // Two groups met: put every body back and run the turns on one thread.
    ++counts.reruns;
    for (int32_t k : t.tasks) {
        for (int32_t i = g.start[k]; i < g.start[k + 1]; ++i) g.nodes[i]->body = t.saved[i];
    }
    world.hand.heldBody = heldBefore;
    BodiesNearPairs();
    return true;
}

void StopStepThreads() {
    StopWorkers();
    ThreadedStep& t = State();
    t = ThreadedStep{};
}

const ThreadedStepCounts& GetThreadedStepCounts() { return counts; }
void ResetThreadedStepCounts() { counts = ThreadedStepCounts{}; }

}  // namespace tb
