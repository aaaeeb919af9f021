// The bodies' turns of the step on several threads, with the same result
// bit for bit as on one. The bodies are split into groups that cannot
// reach each other within the step (step/body_groups.h); each group's
// turns run in list order on a worker thread, followed by the group's
// joints. Afterwards the step checks
// that no body went beyond the reach its group was formed with, or, where
// one did, that its swept bounds met no body of another group. If they
// did, every body is put back as it was before the turns and the turns run
// again on one thread. So the threaded step is exact by construction.
#pragma once

#include <cstdint>

namespace tb {

// Threads for the step: 1 (the default) runs today's single-threaded
// step; 0 takes the machine's hardware threads; others are clamped to
// 1..64. A build without threads always uses 1.
void SetStepThreads(int32_t n);
int32_t StepThreads();

// Runs the turns group by group on the worker threads when there are at
// least two groups with awake bodies, and then, on the same worker, the
// joints of each group in their order (a joint's two bodies are in one
// group, and no other group's turns touch them, so the joints may run as
// soon as their group's turns are done). Says what it ran: nothing (the
// caller runs the turns and the joints on one thread), the turns only
// (they ran again on one thread, or on one thread beside a grouping, see
// below; the caller runs the joints), or both. A world whose last grouping
// found one group holding most of the bodies (one pile) runs its turns on
// one thread and is grouped again only now and then, on a worker beside
// those turns; if it has split, the groups serve from the next step on.
enum class ThreadedTurns { NotRun, Turns, TurnsAndJoints };
ThreadedTurns BodiesInGroupsOnThreads();

// Joins the worker threads and frees the threaded step's buffers (the
// world's clearing calls this; threads start again when needed).
void StopStepThreads();

struct ThreadedStepCounts {
    uint64_t threadedSteps = 0;  // steps whose turns ran in groups
    uint64_t groups = 0;         // groups, summed over those steps
    uint64_t reruns = 0;         // steps whose groups met and ran again on one thread
    uint64_t reusedGroupings = 0;   // steps that kept every group of an earlier step
    uint64_t partialGroupings = 0;  // steps that formed only some groups again
    uint64_t groupingsBesideTurns = 0;  // groupings formed on a worker beside one thread's turns
    int32_t lastGroups = 0;      // groups of the last step (0: not grouped)
};
const ThreadedStepCounts& GetThreadedStepCounts();
void ResetThreadedStepCounts();

}  // namespace tb
