// The worker pool on standard threads. In a build without threads every
// task runs on the caller.
#if !defined(_WIN32)
#include "platform/worker_pool.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TUMBREL_NO_THREADS 1
#endif

#if !defined(TUMBREL_NO_THREADS)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/float_control.h"
#include "platform/task_lists.h"
#endif

namespace tb {

#if defined(TUMBREL_NO_THREADS)

void PrepareWorkers(int32_t) {}
void RunParallel(int32_t, int32_t count, ParallelTask task, void* context, const int32_t*) {
    for (int32_t i = 0; i < count; ++i) task(context, i, 0);
}
void StopWorkers() {}
int32_t RunningWorkers() { return 0; }
int32_t HardwareThreads() { return 1; }
bool WorkerThreadsAvailable() { return false; }

#else

namespace {

// How long a woken worker waits, spinning, for the tasks of a call before
// it sleeps again, and how long it keeps spinning after a call: steps run
// back to back (several a frame) then find it awake, while a step after a
// longer pause pays for waking it (about a tenth of a millisecond).
constexpr auto kSpinTime = std::chrono::microseconds(2000);
constexpr auto kSpinAfterCall = std::chrono::microseconds(300);
// The caller waits for the last workers by spinning this often first: a
// worker's last task usually ends soon after the caller's.
constexpr int kCallerSpins = 20000;

// Each worker sleeps on a lock and signal of its own, so that waking the
// workers does not queue them one after another on one lock.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t signals = 0;  // bumped to wake the worker
    bool awake = false;    // spinning or working: no signal needed
    bool stopping = false;
    std::thread thread;
};

struct Pool {
    std::vector<std::unique_ptr<Worker>> workers;
    ParallelTask task = nullptr;
    void* context = nullptr;
    uint64_t floatControl = 0;  // the caller's, taken by every helper
    TaskLists lists;
    // The calls so far times 256, plus the current call's helpers (workers
    // 1..helpers take part): a worker that is not a helper learns so from
    // this word alone, without reading fields the next call may be writing.
    std::atomic<uint64_t> call{0};
    std::atomic<int32_t> busy{0};   // helpers still working on the call
    std::mutex doneMutex;
    std::condition_variable done;

    ~Pool() { Stop(); }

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
            { std::lock_guard<std::mutex> lock(doneMutex); }
            done.notify_one();
        }
    }

    // `joined`: the last call looked at; a worker started after earlier
    // calls must not take the last of them for a new one.
    void Loop(Worker& self, int32_t worker, uint64_t joined) {
        uint64_t seenSignals = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(self.mutex);
                self.awake = false;
                self.wake.wait(lock, [&] {
                    return self.stopping || self.signals != seenSignals || call.load() != joined;
                });
                if (self.stopping) return;
                seenSignals = self.signals;
                self.awake = true;
            }
            auto giveUp = std::chrono::steady_clock::now() + kSpinTime;
            for (int spins = 0;; ++spins) {
                const uint64_t c = call.load();
                if (c != joined) {
                    joined = c;
                    Join(worker, c);
                    giveUp = std::chrono::steady_clock::now() + kSpinAfterCall;
                    continue;
                }
                if (spins % 64 == 63 && std::chrono::steady_clock::now() > giveUp) break;
                std::this_thread::yield();
            }
        }
    }

    void Grow(int32_t wanted) {
        while (static_cast<int32_t>(workers.size()) < wanted) {
            const int32_t worker = static_cast<int32_t>(workers.size()) + 1;
            workers.push_back(std::make_unique<Worker>());
            Worker& w = *workers.back();
            const uint64_t last = call.load();
            w.thread = std::thread([this, &w, worker, last] { Loop(w, worker, last); });
        }
    }

    // Wakes workers 1..n unless they are awake already.
    void Signal(int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            Worker& w = *workers[k];
            bool signalled = false;
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                if (!w.awake) {
                    ++w.signals;
                    signalled = true;
                }
            }
            if (signalled) w.wake.notify_one();
        }
    }

    void Stop() {
        for (std::unique_ptr<Worker>& w : workers) {
            {
                std::lock_guard<std::mutex> lock(w->mutex);
                w->stopping = true;
            }
            w->wake.notify_one();
        }
        for (std::unique_ptr<Worker>& w : workers) w->thread.join();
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
    pool.Grow(threads - 1);
    pool.Signal(threads - 1);
}

void RunParallel(int32_t threads, int32_t count, ParallelTask task, void* context,
                 const int32_t* owner) {
    const int32_t helpers = (threads < count ? threads : count) - 1;
    if (helpers <= 0) {
        for (int32_t i = 0; i < count; ++i) task(context, i, 0);
        return;
    }
    Pool& pool = ThePool();
    pool.Grow(helpers);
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
    for (int spins = 0; spins < kCallerSpins && pool.busy.load() != 0; ++spins) {
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(pool.doneMutex);
    pool.done.wait(lock, [&] { return pool.busy.load() == 0; });
}

void StopWorkers() { ThePool().Stop(); }

int32_t RunningWorkers() { return static_cast<int32_t>(ThePool().workers.size()); }

bool WorkerThreadsAvailable() { return true; }

int32_t HardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int32_t>(n) : 1;
}

#endif

}  // namespace tb
#endif
