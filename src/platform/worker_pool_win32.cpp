// The worker pool on Windows threads (no runtime DLL needed). Each pool
// thread signals an event of its own just before it returns, so the pool
// can be stopped from the DLL's unload hook, where waiting for a thread
// handle would wait for the loader lock that the unloading thread holds.
#if defined(_WIN32)
#include "platform/worker_pool.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/float_control.h"
#include "platform/task_lists.h"

namespace tb {

namespace {

// How long a woken worker waits, spinning, for the tasks of a call before
// it sleeps again, and how long it keeps spinning after a call: steps run
// back to back (several a frame) then find it awake, while a step after a
// longer pause pays for waking it.
constexpr int64_t kSpinMicroseconds = 2000;
constexpr int64_t kSpinAfterCallMicroseconds = 300;
// The caller waits for the last workers by spinning this often first: a
// worker's last task usually ends soon after the caller's.
constexpr int kCallerSpins = 20000;
// How long the unload hook waits for signalled threads to end.
constexpr DWORD kThreadEndMilliseconds = 200;

// The call word below is read and written whole by every thread.
static_assert(std::atomic<uint64_t>::is_always_lock_free, "64-bit atomics need a lock");

struct Pool;

// Each worker sleeps on a lock and signal of its own, so that waking the
// workers does not queue them one after another on one lock.
struct Worker {
    Pool* pool = nullptr;
    int32_t index = 0;
    uint64_t firstCall = 0;  // the call word when the worker was made
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    uint64_t signals = 0;  // bumped to wake the worker
    bool awake = false;    // spinning or working: no signal needed
    // Read while spinning too, so that a stop ends the spin at once.
    std::atomic<bool> stopping{false};
    HANDLE thread = nullptr;
    HANDLE leaving = nullptr;  // set by the thread just before it returns
};

int64_t Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

int64_t TicksPerSecond() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
}

struct Pool {
    std::vector<Worker*> workers;
    ParallelTask task = nullptr;
    void* context = nullptr;
    uint64_t floatControl = 0;  // the caller's, taken by every helper
    TaskLists lists;
    // The calls so far times 256, plus the current call's helpers (workers
    // 1..helpers take part): a worker that is not a helper learns so from
    // this word alone, without reading fields the next call may be writing.
    std::atomic<uint64_t> call{0};
    std::atomic<int32_t> busy{0};  // helpers still working on the call
    SRWLOCK doneLock = SRWLOCK_INIT;
    CONDITION_VARIABLE done = CONDITION_VARIABLE_INIT;
    const int64_t spinTicks = TicksPerSecond() * kSpinMicroseconds / 1000000;
    const int64_t spinAfterCallTicks = TicksPerSecond() * kSpinAfterCallMicroseconds / 1000000;

    void Work(int32_t worker) {
        WorkOnTasks(lists, worker, [this, worker](int32_t i) { task(context, i, worker); });
    }

    // Takes part in the call `c` if this worker is one of its helpers.
    void Join(int32_t worker, uint64_t c) {
        if (worker > static_cast<int32_t>(c % 256)) return;
        TakeFloatControl(floatControl);
        Work(worker);
        if (busy.fetch_sub(1) == 1) {
            // Taken after the count fell, so the caller's wait cannot miss
            // the signal.
            AcquireSRWLockExclusive(&doneLock);
            ReleaseSRWLockExclusive(&doneLock);
            WakeConditionVariable(&done);
        }
    }

    // Starts from the call word the worker was made with: a worker started
    // after earlier calls must not take the last of them for a new one.
    void Loop(Worker& self) {
        const int32_t worker = self.index;
        uint64_t joined = self.firstCall;
        uint64_t seenSignals = 0;
        for (;;) {
            AcquireSRWLockExclusive(&self.lock);
            self.awake = false;
            while (!self.stopping.load() && self.signals == seenSignals && call.load() == joined) {
                SleepConditionVariableSRW(&self.wake, &self.lock, INFINITE, 0);
            }
            const bool stop = self.stopping.load();
            seenSignals = self.signals;
            self.awake = true;
            ReleaseSRWLockExclusive(&self.lock);
            if (stop) return;
            int64_t giveUp = Ticks() + spinTicks;
            for (int spins = 0;; ++spins) {
                if (self.stopping.load(std::memory_order_relaxed)) return;
                const uint64_t c = call.load();
                if (c != joined) {
                    joined = c;
                    Join(worker, c);
                    giveUp = Ticks() + spinAfterCallTicks;
                    continue;
                }
                if (spins % 64 == 63 && Ticks() > giveUp) break;
                SwitchToThread();
            }
        }
    }

    static DWORD WINAPI Start(LPVOID parameter) {
        Worker* w = static_cast<Worker*>(parameter);
        const HANDLE leaving = w->leaving;
        w->pool->Loop(*w);
        SetEvent(leaving);  // the last use of the library's memory
        return 0;
    }

    // Makes workers up to `wanted`; returns how many there are, fewer when
    // a thread cannot be made.
    int32_t Grow(int32_t wanted) {
        while (static_cast<int32_t>(workers.size()) < wanted) {
            Worker* w = new Worker;
            w->pool = this;
            w->index = static_cast<int32_t>(workers.size()) + 1;
            w->firstCall = call.load();
            w->leaving = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            w->thread = w->leaving ? CreateThread(nullptr, 0, Start, w, 0, nullptr) : nullptr;
            if (!w->thread) {
                if (w->leaving) CloseHandle(w->leaving);
                delete w;
                break;
            }
            workers.push_back(w);
        }
        const int32_t made = static_cast<int32_t>(workers.size());
        return made < wanted ? made : wanted;
    }

    // Wakes workers 1..n unless they are awake already.
    void Signal(int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            Worker& w = *workers[k];
            AcquireSRWLockExclusive(&w.lock);
            const bool signalled = !w.awake;
            if (signalled) ++w.signals;
            ReleaseSRWLockExclusive(&w.lock);
            if (signalled) WakeConditionVariable(&w.wake);
        }
    }

    // waitForThreads: false from the unload hook, which may only wait for
    // the threads' own signals: a thread's end takes the loader lock that
    // the unloading thread holds. A thread that has signalled still runs
    // the last instructions of its thread function in the library, which
    // is unmapped once the hook returns; so the hook then waits a little
    // for the threads themselves too: they end, or stop in the loader,
    // outside the library's code, long before the wait runs out.
    void Stop(bool waitForThreads) {
        for (Worker* w : workers) {
            AcquireSRWLockExclusive(&w->lock);
            w->stopping.store(true);
            ReleaseSRWLockExclusive(&w->lock);
            WakeConditionVariable(&w->wake);
        }
        std::vector<HANDLE> threads;
        for (Worker* w : workers) {
            WaitForSingleObject(waitForThreads ? w->thread : w->leaving, INFINITE);
            threads.push_back(w->thread);
        }
        for (std::size_t at = 0; !waitForThreads && at < threads.size(); at += MAXIMUM_WAIT_OBJECTS) {
            const std::size_t n = std::min<std::size_t>(threads.size() - at, MAXIMUM_WAIT_OBJECTS);
            WaitForMultipleObjects(static_cast<DWORD>(n), threads.data() + at, TRUE,
                                   kThreadEndMilliseconds);
        }
        for (Worker* w : workers) {
            CloseHandle(w->thread);
            CloseHandle(w->leaving);
            delete w;
        }
        workers.clear();
    }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void PrepareWorkers(int32_t threads) {
    if (threads <= 1) return;
    Pool& pool = ThePool();
    pool.Signal(pool.Grow(threads - 1));
}

void RunParallel(int32_t threads, int32_t count, ParallelTask task, void* context,
                 const int32_t* owner) {
    int32_t helpers = (threads < count ? threads : count) - 1;
    if (helpers > 255) helpers = 255;  // what the call word holds
    Pool& pool = ThePool();
    if (helpers > 0) helpers = pool.Grow(helpers);
    if (helpers <= 0) {
        for (int32_t i = 0; i < count; ++i) task(context, i, 0);
        return;
    }
    pool.task = task;
    pool.context = context;
    pool.floatControl = ReadFloatControl();
    FileTasks(pool.lists, count, helpers + 1, owner);
    pool.busy.store(helpers);
    // Published by the atomic: a worker that sees the new call sees the
    // fields above.
    pool.call.store((pool.call.load() / 256 + 1) * 256 + static_cast<uint64_t>(helpers));
    pool.Signal(helpers);
    pool.Work(0);
    for (int spins = 0; spins < kCallerSpins && pool.busy.load() != 0; ++spins) SwitchToThread();
    AcquireSRWLockExclusive(&pool.doneLock);
    while (pool.busy.load() != 0) SleepConditionVariableSRW(&pool.done, &pool.doneLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&pool.doneLock);
}

void StopWorkers() { ThePool().Stop(true); }

void StopWorkersFromUnload() { ThePool().Stop(false); }

int32_t RunningWorkers() { return static_cast<int32_t>(ThePool().workers.size()); }

bool WorkerThreadsAvailable() { return true; }

int32_t HardwareThreads() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

}  // namespace tb
#endif
