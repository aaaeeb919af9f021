// The worker pool on standard threads. In a build without threads every
// task runs on the caller.
#if !defined(_WIN32)
#include "platform/worker_pool.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TUMBREL_NO_THREADS 1
#endif

#if !defined(TUMBREL_NO_THREADS)
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace tb {

#if defined(TUMBREL_NO_THREADS)

void RunParallel(int32_t, int32_t count, ParallelTask task, void* context) {
    for (int32_t i = 0; i < count; ++i) task(context, i, 0);
}
void StopWorkers() {}
int32_t RunningWorkers() { return 0; }
int32_t HardwareThreads() { return 1; }
bool WorkerThreadsAvailable() { return false; }

#else

namespace {

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    bool stopping = false;
    uint64_t generation = 0;  // one per RunParallel call
    int32_t helpers = 0;      // pool threads taking part in this call
    int32_t busy = 0;         // pool threads still working on this call
    ParallelTask task = nullptr;
    void* context = nullptr;
    int32_t count = 0;
    std::atomic<int32_t> next{0};

    ~Pool() { Stop(); }

    void Work(int32_t worker) {
        for (int32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            task(context, i, worker);
        }
    }

    void Loop(int32_t worker) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            if (worker > helpers) continue;  // not needed for this call
            lock.unlock();
            Work(worker);
            lock.lock();
            if (--busy == 0) finished.notify_one();
        }
    }

    void Grow(int32_t wanted) {
        while (static_cast<int32_t>(threads.size()) < wanted) {
            const int32_t worker = static_cast<int32_t>(threads.size()) + 1;
            threads.emplace_back([this, worker] { Loop(worker); });
        }
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        stopping = false;
    }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void RunParallel(int32_t threads, int32_t count, ParallelTask task, void* context) {
    const int32_t helpers = (threads < count ? threads : count) - 1;
    if (helpers <= 0) {
        for (int32_t i = 0; i < count; ++i) task(context, i, 0);
        return;
    }
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.Grow(helpers);
        pool.task = task;
        pool.context = context;
        pool.count = count;
        pool.next.store(0);
        pool.helpers = helpers;
        pool.busy = helpers;
        ++pool.generation;
    }
    pool.wake.notify_all();
    pool.Work(0);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.busy == 0; });
}

void StopWorkers() { ThePool().Stop(); }

int32_t RunningWorkers() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return static_cast<int32_t>(pool.threads.size());
}

bool WorkerThreadsAvailable() { return true; }

int32_t HardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int32_t>(n) : 1;
}

#endif

}  // namespace tb
#endif
