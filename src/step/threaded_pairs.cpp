#include "step/threaded_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "joints/joint_solver.h"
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

constexpr int32_t kLongestBackOff = 15;

int32_t threadCount = 1;
ThreadedStepCounts counts;
int32_t groupingBackOff = 0;  // steps to skip after the next grouping that finds one group
int32_t skipGrouping = 0;     // steps still to skip

// What a body's turns and pairs may change in it, kept so that a rerun can
// put the body back: its motion, its flags and counters, the records'
// world positions and the update's start points. The rest of the body
// (its mesh, mass, radius, ids) is left alone by the step. Of the caches
// derived from the records, none is kept: putting the body back marks
// them stale, so they are made again from the records put back.
struct SavedBody {
    Vec3f particles[4];
    Vec3f previous[4];
    Vec3f velocity[4];
    Vec3f axisX, axisY, axisZ, position;
    float motion;
    int32_t restFrames;
    uint8_t flag;
    Vec3f contactPush;
    std::vector<Vec3f> world;
    std::vector<Vec3f> startPoints;
};

void SaveBody(const RigitBody& b, SavedBody& s) {
    std::memcpy(s.particles, b.particles, sizeof s.particles);
    std::memcpy(s.previous, b.previous, sizeof s.previous);
    std::memcpy(s.velocity, b.velocity, sizeof s.velocity);
    s.axisX = b.axisX;
    s.axisY = b.axisY;
    s.axisZ = b.axisZ;
    s.position = b.position;
    s.motion = b.motion;
    s.restFrames = b.restFrames;
    s.flag = b.flag;
    s.contactPush = b.contactPush;
    s.world.resize(b.vertices.size());
    for (std::size_t i = 0; i < b.vertices.size(); ++i) s.world[i] = b.vertices[i].world;
    s.startPoints.assign(b.startPoints.begin(), b.startPoints.end());
}

void PutBodyBack(const SavedBody& s, RigitBody& b) {
    std::memcpy(b.particles, s.particles, sizeof s.particles);
    std::memcpy(b.previous, s.previous, sizeof s.previous);
    std::memcpy(b.velocity, s.velocity, sizeof s.velocity);
    b.axisX = s.axisX;
    b.axisY = s.axisY;
    b.axisZ = s.axisZ;
    b.position = s.position;
    b.motion = s.motion;
    b.restFrames = s.restFrames;
    b.flag = s.flag;
    b.contactPush = s.contactPush;
    for (std::size_t i = 0; i < b.vertices.size(); ++i) b.vertices[i].world = s.world[i];
    std::copy(s.startPoints.begin(), s.startPoints.end(), b.startPoints.begin());
    // A version no cache was made at, and no frame to skip a refresh by.
    b.recordsVersion += 1;
    b.refreshedFrameValid = false;
}

// A cache line each (the workers write their vectors' ends on every turn).
struct alignas(64) WorkerScratch {
    std::vector<int32_t> partners;
};

// A group's pair grid, on cache lines of its own: the workers write the
// grids' counts and lists of awake bodies as their turns go.
struct alignas(64) GroupGrid {
    PairGrid grid;
};

// Per member slot of the groups (BodyGroups::members): the body before the
// turns, the box its centre swept, and whether it left its margin.
struct ThreadedStep {
    BodyGroups groups;
    std::vector<int32_t> tasks;          // the groups, larger first
    std::vector<int32_t> owner;          // per task: the worker offered it first
    std::vector<WorkerScratch> scratch;  // one per worker
    // One pair grid per group, kept while the groups hold, so that a
    // group's grid is only brought up to date, not built again.
    std::vector<GroupGrid> grids;
    bool groupsHold = false;  // the groups may serve the next step
    std::vector<SavedBody> saved;
    std::vector<double> low, high;
    std::vector<uint8_t> strayed;
    std::vector<uint8_t> savedTask;  // per task: its bodies are saved (they may have moved)
    std::vector<uint8_t> failed;   // per task: ran out of memory
    // The world's joints by group, each group's in the world's order:
    // group k's are jointOrder[jointStart[k + 1]] to
    // jointOrder[jointStart[k + 2] - 1], those of bodies in no group first.
    bool jointsOnWorkers = false;
    std::vector<int32_t> jointStart;
    std::vector<int32_t> jointOrder;
    std::vector<int32_t> jointKey;    // per joint: its group + 1, or 0
    std::vector<int32_t> jointPlace;  // per key: where its next joint goes
};

ThreadedStep& State() {
    static ThreadedStep state;
    return state;
}

void Extend(ThreadedStep& t, int32_t slot) {
    const Vec3f p = t.groups.memberNodes[slot]->body.position;
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        // Written so that a position that is not a number widens the box
        // to everything.
        double& low = t.low[3 * slot + k];
        double& high = t.high[3 * slot + k];
        if (!(c[k] >= low)) low = std::isnan(c[k]) ? -HUGE_VAL : c[k];
        if (!(c[k] <= high)) high = std::isnan(c[k]) ? HUGE_VAL : c[k];
    }
}

// Shares the world's joints out by the group of their bodies. False when a
// joint's bodies are not in one group (or not among the grouping's joint
// bodies): the joints then run on one thread after the turns.
bool ShareOutJoints(ThreadedStep& t) {
    const BodyGroups& g = t.groups;
    const std::size_t n = world.joints.size();
    t.jointKey.resize(n);
    t.jointStart.assign(static_cast<std::size_t>(GroupCount(g)) + 2, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t a = GroupOfJointBody(g, world.joints[i].bodyA);
        const int32_t b = GroupOfJointBody(g, world.joints[i].bodyB);
        if (a != b || a < -1) return false;
        t.jointKey[i] = a + 1;
        t.jointStart[a + 2] += 1;
    }
    for (std::size_t k = 1; k < t.jointStart.size(); ++k) t.jointStart[k] += t.jointStart[k - 1];
    t.jointOrder.resize(n);
    t.jointPlace.assign(t.jointStart.begin(), t.jointStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i) t.jointOrder[t.jointPlace[t.jointKey[i]]++] = static_cast<int32_t>(i);
    return true;
}

// The joints of key k (0: bodies in no group; group g: g + 1), in order.
void SolveJointsOf(const ThreadedStep& t, int32_t key) {
    for (int32_t k = t.jointStart[key]; k < t.jointStart[key + 1]; ++k) SolveJoint(world.joints[t.jointOrder[k]]);
}

void RunGroupTurns(ThreadedStep& t, int32_t task, int32_t worker) {
    const BodyGroups& g = t.groups;
    const int32_t group = t.tasks[task];
    const int32_t first = g.start[group];
    const int32_t end = g.start[group + 1];
    for (int32_t k = first; k < end; ++k) {
        SaveBody(g.memberNodes[k]->body, t.saved[k]);
        // The box starts where the body is now: on a step that reuses the
        // groups that is no longer where it was grouped.
        const Vec3f p = g.memberNodes[k]->body.position;
        t.low[3 * k] = t.high[3 * k] = p.x;
        t.low[3 * k + 1] = t.high[3 * k + 1] = p.y;
        t.low[3 * k + 2] = t.high[3 * k + 2] = p.z;
    }
    t.savedTask[task] = 1;
    WorkerScratch& s = t.scratch[worker];
    PairGrid& grid = t.grids[group].grid;
    SyncPairGrid(grid, &g.memberNodes[first], end - first);
    TurnsOverGrid(grid, s.partners, [&t, first](int32_t local) { Extend(t, first + local); });
    for (int32_t k = first; k < end; ++k) {
        const int32_t i = g.members[k];
        const double m = g.margin[i];
        bool out = false;
        for (int a = 0; a < 3; ++a) {
            const double c = g.centre[3 * i + a];
            out = out || !(t.high[3 * k + a] - c <= m) || !(c - t.low[3 * k + a] <= m);
        }
        t.strayed[k] = out ? 1 : 0;
    }
    if (t.jointsOnWorkers) SolveJointsOf(t, group + 1);
}

// A worker must not let an exception escape (it would end the process):
// a group that runs out of memory is marked, and the step puts every body
// back and runs on one thread.
void RunGroup(void* context, int32_t task, int32_t worker) {
    ThreadedStep& t = *static_cast<ThreadedStep*>(context);
    try {
        RunGroupTurns(t, task, worker);
    } catch (...) {
        t.failed[task] = 1;
        // The group's grid may be half built: it is only a cache, emptied
        // here and built again on the group's next turn.
        t.grids[t.tasks[task]] = GroupGrid{};
        t.scratch[worker] = WorkerScratch{};
    }
}

// True when a body that left its margin may have met a body of another
// group or one that was left out asleep: their swept boxes come within
// the sphere test's reach.
bool GroupsMet(const ThreadedStep& t) {
    const BodyGroups& g = t.groups;
    std::vector<int32_t> strayed;
    for (std::size_t k = 0; k < g.members.size(); ++k) {
        if (t.strayed[k]) strayed.push_back(static_cast<int32_t>(k));
    }
    if (strayed.empty()) return false;
    if (strayed.size() > kMostStrayedChecked) return true;
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    auto lowOf = [&](int32_t i, int a) {
        const int32_t k = g.slotOf[i];
        return k >= 0 ? t.low[3 * k + a] : g.centre[3 * i + a];
    };
    auto highOf = [&](int32_t i, int a) {
        const int32_t k = g.slotOf[i];
        return k >= 0 ? t.high[3 * k + a] : g.centre[3 * i + a];
    };
    for (int32_t k : strayed) {
        const int32_t s = g.members[k];
        // The radii as grouped: the step changes no body's radius.
        const double rs = g.radius[s];
        for (int32_t j = 0; j < n; ++j) {
            if (g.groupOf[j] == g.groupOf[s]) continue;
            const double reach = (rs + g.radius[j]) * (1 + kRelativeMargin) + kAbsoluteMargin;
            bool apart = false;
            for (int a = 0; a < 3 && !apart; ++a) {
                apart = lowOf(j, a) - highOf(s, a) > reach || lowOf(s, a) - highOf(j, a) > reach;
            }
            if (!apart) return true;
        }
    }
    return false;
}

// One group holding most of the bodies bounds the step's turns: threads
// would only add the copies and the check.
bool OneGroupDominates(const BodyGroups& g) {
    int32_t largest = 0;
    for (int32_t k = 0; k < GroupCount(g); ++k) largest = std::max(largest, g.start[k + 1] - g.start[k]);
    return GroupCount(g) < 2 || 4 * static_cast<int64_t>(largest) > 3 * static_cast<int64_t>(g.members.size());
}

void BackOff() {
    groupingBackOff = std::min(groupingBackOff * 2 + 1, kLongestBackOff);
    skipGrouping = groupingBackOff;
}

// The two tasks of a step that groups while the turns run on one thread:
// 0 the turns (offered to the caller), 1 the grouping from the boxes read
// before (it reads no body, so it may run beside the turns).
struct TurnsBesideGrouping {
    ThreadedStep* step;
    std::exception_ptr turnsFailed;
    bool formed = false;
};

void RunTurnsOrGrouping(void* context, int32_t task, int32_t) {
    TurnsBesideGrouping& c = *static_cast<TurnsBesideGrouping*>(context);
    try {
        if (task == 0) {
            BodiesNearPairs();
        } else {
            c.formed = FormGroupsFromBoxes(c.step->groups);
        }
    } catch (...) {
        // A grouping that ran out of memory is not used; the turns' error
        // is the step's, raised again on the caller.
        if (task == 0) c.turnsFailed = std::current_exception();
    }
}

// A world that last formed one dominating group (one pile) is grouped now
// and then while its turns run on one thread: the grouping takes the
// boxes the bodies have at the step's start, like any grouping, and is
// formed on a worker beside the turns, so that the pile's step pays only
// for reading the boxes. When the world now splits, the groups serve from
// the next step on, through the same check as any kept groups.
void TurnsWhileGrouping(ThreadedStep& t) {
    t.groupsHold = false;
    if (!ReadBodyBoxes(world, t.groups)) {
        BodiesNearPairs();
        return;
    }
    TurnsBesideGrouping c{&t, nullptr, false};
    const int32_t owner[2] = {0, 1};
    RunParallel(2, 2, RunTurnsOrGrouping, &c, owner);
    if (c.turnsFailed) std::rethrow_exception(c.turnsFailed);
    if (!c.formed) return;
    ++counts.groupingsBesideTurns;
    if (OneGroupDominates(t.groups)) {
        BackOff();
        return;
    }
    groupingBackOff = 0;
    t.groupsHold = true;
}

}  // namespace

void SetStepThreads(int32_t n) {
    if (n == 0) n = HardwareThreads();
    threadCount = std::max(1, std::min(n, kMostThreads));
    if (!WorkerThreadsAvailable()) threadCount = 1;
}

int32_t StepThreads() { return threadCount; }

ThreadedTurns BodiesInGroupsOnThreads() {
    if (threadCount <= 1) return ThreadedTurns::NotRun;
    counts.lastGroups = 0;
    // A world that last formed fewer than two groups (one pile) is grouped
    // again only now and then, so that it pays almost nothing for threads.
    if (skipGrouping > 0) {
        --skipGrouping;
        return ThreadedTurns::NotRun;
    }
    ThreadedStep& t = State();
    if (groupingBackOff > 0) {
        TurnsWhileGrouping(t);
        return ThreadedTurns::Turns;
    }
    // Woken now so that they are awake when the groups are ready.
    PrepareWorkers(threadCount);
    const GroupsState state =
        t.groupsHold ? CheckGroups(world, t.groups, threadCount) : GroupsState::Gone;
    t.groupsHold = false;
    if (state == GroupsState::Hold) {
        ++counts.reusedGroupings;
    } else if (state == GroupsState::Some && RegroupBodies(t.groups)) {
        ++counts.partialGroupings;
    } else if (!GroupBodies(world, t.groups)) {
        return ThreadedTurns::NotRun;
    }
    const BodyGroups& g = t.groups;
    counts.lastGroups = GroupCount(g);
    if (OneGroupDominates(g)) {
        BackOff();
        return ThreadedTurns::NotRun;
    }
    groupingBackOff = 0;
    t.tasks.resize(GroupCount(g));
    for (int32_t k = 0; k < GroupCount(g); ++k) t.tasks[k] = k;
    std::stable_sort(t.tasks.begin(), t.tasks.end(), [&g](int32_t a, int32_t b) {
        return g.start[a + 1] - g.start[a] > g.start[b + 1] - g.start[b];
    });

    const std::size_t m = g.members.size();
    if (t.saved.size() < m) t.saved.resize(m);
    t.low.resize(3 * m);
    t.high.resize(3 * m);
    t.strayed.assign(m, 0);
    t.savedTask.assign(t.tasks.size(), 0);
    t.failed.assign(t.tasks.size(), 0);
    if (t.scratch.size() < static_cast<std::size_t>(threadCount)) t.scratch.resize(threadCount);
    t.grids.resize(t.tasks.size());
    RigitBody* const heldBefore = world.hand.heldBody;
    t.jointsOnWorkers = ShareOutJoints(t);

    // A group goes to the same worker step after step (its first body
    // picks it), so that its bodies stay in that core's caches; idle
    // workers take over what is left.
    t.owner.resize(t.tasks.size());
    for (std::size_t task = 0; task < t.tasks.size(); ++task) t.owner[task] = GroupOwner(g, t.tasks[task]);
    RunParallel(threadCount, static_cast<int32_t>(t.tasks.size()), RunGroup, &t, t.owner.data());
    ++counts.threadedSteps;
    counts.groups += t.tasks.size();
    const bool failed = std::find(t.failed.begin(), t.failed.end(), 1) != t.failed.end();
    if (!failed && !GroupsMet(t)) {
        // A member that left its box fails its group at the next check.
        t.groupsHold = true;
        if (!t.jointsOnWorkers) return ThreadedTurns::Turns;
        // The joints of bodies in no group, after the groups' own: their
        // bodies sleep and no turn touched them, so this order is as good
        // as the world's.
        SolveJointsOf(t, 0);
        return ThreadedTurns::TurnsAndJoints;
    }

    // Two groups met (or one ran out of memory): put every body back and
    // run the turns on one thread. Putting back writes into the bodies' own
    // vectors, so it allocates nothing.
    ++counts.reruns;
    for (std::size_t task = 0; task < t.tasks.size(); ++task) {
        if (!t.savedTask[task]) continue;
        const int32_t group = t.tasks[task];
        for (int32_t k = g.start[group]; k < g.start[group + 1]; ++k) {
            PutBodyBack(t.saved[k], g.memberNodes[k]->body);
        }
    }
    world.hand.heldBody = heldBefore;
    BodiesNearPairs();
    return ThreadedTurns::Turns;
}

void StopStepThreads() {
    StopWorkers();
    groupingBackOff = 0;
    skipGrouping = 0;
    ThreadedStep& t = State();
    t = ThreadedStep{};
}

const ThreadedStepCounts& GetThreadedStepCounts() { return counts; }
void ResetThreadedStepCounts() { counts = ThreadedStepCounts{}; }

}  // namespace tb
