// The worker pool on Windows threads (no runtime DLL needed). Each pool
// thread signals an event of its own just before it returns, so the pool
// can be stopped from the DLL's unload hook, where waiting for a thread
// handle would wait for the loader lock that the unloading thread holds.
#if defined(_WIN32)
#include "platform/worker_pool.h"

#include <windows.h>

#include <vector>

namespace tb {

namespace {

struct Pool;

struct Worker {
    Pool* pool = nullptr;
    int32_t index = 0;
    HANDLE thread = nullptr;
    HANDLE leaving = nullptr;  // set by the thread just before it returns
};

struct Pool {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE wake;
    CONDITION_VARIABLE finished;
    std::vector<Worker*> workers;
    bool stopping = false;
    uint64_t generation = 0;
    int32_t helpers = 0;
    int32_t busy = 0;
    ParallelTask task = nullptr;
    void* context = nullptr;
    int32_t count = 0;
    volatile LONG next = 0;

    Pool() {
        InitializeCriticalSection(&lock);
        InitializeConditionVariable(&wake);
        InitializeConditionVariable(&finished);
    }

    void Work(int32_t worker) {
        for (LONG i = InterlockedIncrement(&next) - 1; i < count;
             i = InterlockedIncrement(&next) - 1) {
            task(context, static_cast<int32_t>(i), worker);
        }
    }

    void Loop(int32_t worker) {
        uint64_t seen = 0;
        EnterCriticalSection(&lock);
        for (;;) {
            while (!stopping && generation == seen) SleepConditionVariableCS(&wake, &lock, INFINITE);
            if (stopping) break;
            seen = generation;
            if (worker > helpers) continue;
            LeaveCriticalSection(&lock);
            Work(worker);
            EnterCriticalSection(&lock);
            if (--busy == 0) WakeConditionVariable(&finished);
        }
        LeaveCriticalSection(&lock);
    }

    static DWORD WINAPI Start(LPVOID parameter) {
        Worker* w = static_cast<Worker*>(parameter);
        w->pool->Loop(w->index);
        SetEvent(w->leaving);  // the last use of the library's memory
        return 0;
    }

    bool Grow(int32_t wanted) {
        while (static_cast<int32_t>(workers.size()) < wanted) {
            Worker* w = new Worker;
            w->pool = this;
            w->index = static_cast<int32_t>(workers.size()) + 1;
            w->leaving = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            w->thread = w->leaving ? CreateThread(nullptr, 0, Start, w, 0, nullptr) : nullptr;
            if (!w->thread) {
                if (w->leaving) CloseHandle(w->leaving);
                delete w;
                return false;
            }
            workers.push_back(w);
        }
        return true;
    }

    // waitForThreads: false from the unload hook, which may only wait for
    // the threads' own signals.
    void Stop(bool waitForThreads) {
        EnterCriticalSection(&lock);
        stopping = true;
        LeaveCriticalSection(&lock);
        WakeAllConditionVariable(&wake);
        for (Worker* w : workers) {
            WaitForSingleObject(waitForThreads ? w->thread : w->leaving, INFINITE);
            CloseHandle(w->thread);
            CloseHandle(w->leaving);
            delete w;
        }
        workers.clear();
        stopping = false;
    }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

// The Windows pool wakes its threads when the tasks come.
void PrepareWorkers(int32_t) {}

void RunParallel(int32_t threads, int32_t count, ParallelTask task, void* context) {
    int32_t helpers = (threads < count ? threads : count) - 1;
    Pool& pool = ThePool();
    if (helpers > 0) {
        EnterCriticalSection(&pool.lock);
        if (!pool.Grow(helpers)) helpers = static_cast<int32_t>(pool.workers.size());
        LeaveCriticalSection(&pool.lock);
    }
    if (helpers <= 0) {
        for (int32_t i = 0; i < count; ++i) task(context, i, 0);
        return;
    }
    EnterCriticalSection(&pool.lock);
    pool.task = task;
    pool.context = context;
    pool.count = count;
    pool.next = 0;
    pool.helpers = helpers;
    pool.busy = helpers;
    ++pool.generation;
    LeaveCriticalSection(&pool.lock);
    WakeAllConditionVariable(&pool.wake);
    pool.Work(0);
    EnterCriticalSection(&pool.lock);
    while (pool.busy != 0) SleepConditionVariableCS(&pool.finished, &pool.lock, INFINITE);
    LeaveCriticalSection(&pool.lock);
}

void StopWorkers() { ThePool().Stop(true); }

void StopWorkersFromUnload() { ThePool().Stop(false); }

int32_t RunningWorkers() {
    Pool& pool = ThePool();
    EnterCriticalSection(&pool.lock);
    const int32_t n = static_cast<int32_t>(pool.workers.size());
    LeaveCriticalSection(&pool.lock);
    return n;
}

bool WorkerThreadsAvailable() { return true; }

int32_t HardwareThreads() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

}  // namespace tb
#endif
