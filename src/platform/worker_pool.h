// A small pool of worker threads, started on first use and reused by
// every step: RunParallel hands out task indices to the workers and the
// caller until all are done. Windows threads in the Windows build,
// standard threads elsewhere; a build without threads (WebAssembly) runs
// every task on the caller.
#pragma once

#include <cstdint>

namespace tb {

// task(context, index, worker) for every index in 0..count-1; worker is
// 0 for the calling thread and 1..threads-1 for the pool's. Returns once
// every task has returned. Tasks must not throw. With owners, task i is
// first offered to worker owner[i] modulo the workers taking part (the
// caller counts as one), then to any idle one; the tasks are otherwise
// taken in index order by whichever worker is free.
using ParallelTask = void (*)(void* context, int32_t index, int32_t worker);
void RunParallel(int32_t threads, int32_t count, ParallelTask task, void* context,
                 const int32_t* owner = nullptr);

// Wakes the workers of a call of `threads` coming soon, so that they are
// awake when its tasks are handed out: the caller's own work in between
// (grouping the bodies) hides the time a sleeping thread takes to wake.
// A worker that gets no tasks soon sleeps again.
void PrepareWorkers(int32_t threads);

// Ends and joins the pool's threads; the next RunParallel starts them
// again.
void StopWorkers();

#if defined(_WIN32)
// The same from the DLL's unload hook: waits only for each thread's own
// last signal, never for the loader lock.
void StopWorkersFromUnload();
#endif

// The pool's threads now running (0 when stopped).
int32_t RunningWorkers();

// False in a build without threads, where every task runs on the caller.
bool WorkerThreadsAvailable();

// The machine's hardware threads (at least 1).
int32_t HardwareThreads();

}  // namespace tb
