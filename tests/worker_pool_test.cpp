// The step's worker pool: every task of a call runs exactly once, on a
// worker index below the thread count, whether the workers were woken
// ahead of the call, are still awake from the last one, have gone back to
// sleep, or were stopped and started again in between, and whichever
// workers the tasks are offered to first; and every worker computes with
// the caller's floating-point control word.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/float_control.h"
#include "platform/worker_pool.h"

namespace {

struct Calls {
    std::vector<std::atomic<int32_t>> runs;
    std::atomic<int32_t> badWorker{0};
    int32_t threads = 1;
    explicit Calls(int32_t count) : runs(count) {}
};

void CountRun(void* context, int32_t index, int32_t worker) {
    Calls& calls = *static_cast<Calls*>(context);
    calls.runs[index].fetch_add(1);
    if (worker < 0 || worker >= calls.threads) calls.badWorker.fetch_add(1);
}

// Runs one call and checks that each task ran once.
void ExpectEachTaskOnce(int32_t threads, int32_t count, const char* what,
                        const std::vector<int32_t>* owners = nullptr) {
    Calls calls(count);
    calls.threads = threads;
    tb::RunParallel(threads, count, CountRun, &calls, owners ? owners->data() : nullptr);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls.runs[i].load(), 1) << what << ": task " << i << " of " << count << " on "
                                           << threads << " threads";
    }
    EXPECT_EQ(calls.badWorker.load(), 0) << what;
}

TEST(ThreadedPool, EveryTaskOnceForEveryShape) {
    if (!tb::WorkerThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    struct Case {
        int32_t threads, count;
    };
    const Case cases[] = {{2, 1}, {2, 2}, {4, 3}, {8, 100}, {16, 5}, {3, 64}, {64, 64}, {8, 0}};
    for (int round = 0; round < 50; ++round) {
        for (const Case& c : cases) ExpectEachTaskOnce(c.threads, c.count, "back to back");
    }
    tb::StopWorkers();
}

TEST(ThreadedPool, EveryTaskOnceWhoeverIsOfferedIt) {
    if (!tb::WorkerThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    // Owners beyond the workers taking part and negative ones wrap; all
    // tasks offered to one worker are shared out by the others.
    struct Case {
        const char* what;
        int32_t (*owner)(int32_t task);
    };
    const Case cases[] = {
        {"all to the caller", [](int32_t) { return 0; }},
        {"all to the last helper", [](int32_t) { return 7; }},
        {"round the workers", [](int32_t i) { return i; }},
        {"beyond the workers", [](int32_t i) { return 1000003 * i; }},
        {"negative", [](int32_t i) { return -1 - i; }},
    };
    for (int round = 0; round < 30; ++round) {
        for (const Case& c : cases) {
            for (int32_t threads : {2, 3, 8}) {
                for (int32_t count : {1, 5, 57}) {
                    std::vector<int32_t> owners(count);
                    for (int32_t i = 0; i < count; ++i) owners[i] = c.owner(i);
                    ExpectEachTaskOnce(threads, count, c.what, &owners);
                }
            }
        }
    }
    tb::StopWorkers();
}

TEST(ThreadedPool, WokenAheadAsleepAgainAndRestarted) {
    if (!tb::WorkerThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    for (int round = 0; round < 20; ++round) {
        // Woken ahead, then the call.
        tb::PrepareWorkers(8);
        ExpectEachTaskOnce(8, 40, "woken ahead");
        // Woken ahead for more threads than the call uses.
        tb::PrepareWorkers(8);
        ExpectEachTaskOnce(3, 40, "woken for more");
        // Woken ahead with no call: the workers sleep again, and the next
        // call must wake them.
        tb::PrepareWorkers(6);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ExpectEachTaskOnce(6, 17, "after sleeping again");
        // Stopped and started again: new workers must not take the last
        // call before the stop for one of theirs.
        tb::StopWorkers();
        EXPECT_EQ(tb::RunningWorkers(), 0);
        tb::PrepareWorkers(4);
        ExpectEachTaskOnce(4, 9, "after a restart");
    }
    tb::StopWorkers();
    EXPECT_EQ(tb::RunningWorkers(), 0);
}

struct DenormalRuns {
    float tiny = 0;
    std::vector<float> products;
    std::vector<int32_t> workers;
};

// A denormal times three, after a little work so that the workers take
// part in the call.
void MultiplyDenormal(void* context, int32_t index, int32_t worker) {
    DenormalRuns& runs = *static_cast<DenormalRuns*>(context);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    volatile float tiny = runs.tiny;
    volatile float product = tiny * 3.0f;
    runs.products[index] = product;
    runs.workers[index] = worker;
}

// A host that flushes denormals to zero on its thread, then stops, then
// flushes again: each call's workers compute as the caller does, whatever
// they were left with by the call before.
TEST(ThreadedPool, WorkersComputeWithTheCallersFloatControl) {
    if (!tb::WorkerThreadsAvailable()) GTEST_SKIP() << "a build without threads";
    if (tb::kFlushDenormalsBits == 0) GTEST_SKIP() << "no flushing of denormals on this target";
    const uint64_t before = tb::ReadFloatControl();
    for (bool flushing : {true, false, true}) {
        tb::WriteFloatControl(flushing ? (before | tb::kFlushDenormalsBits) : (before & ~tb::kFlushDenormalsBits));
        DenormalRuns runs;
        runs.tiny = 1e-40f;
        volatile float tiny = runs.tiny;
        volatile float own = tiny * 3.0f;
        const float expected = own;
        // Some emulators (Valgrind) keep denormals whatever the word says:
        // there the test cannot tell the workers' word from the caller's.
        if (flushing && expected != 0.0f) {
            tb::WriteFloatControl(before);
            GTEST_SKIP() << "denormals are not flushed here even on the calling thread";
        }
        ASSERT_EQ(expected == 0.0f, flushing) << "the caller's own word has no effect";
        bool workersTookPart = false;
        for (int round = 0; round < 20 && !workersTookPart; ++round) {
            runs.products.assign(64, -1.0f);
            runs.workers.assign(64, -1);
            tb::RunParallel(8, 64, MultiplyDenormal, &runs);
            for (int32_t i = 0; i < 64; ++i) {
                ASSERT_EQ(std::memcmp(&runs.products[i], &expected, sizeof expected), 0)
                    << (flushing ? "flushing" : "not flushing") << ": task " << i << " on worker "
                    << runs.workers[i] << " gave " << runs.products[i] << ", the caller " << expected;
                workersTookPart = workersTookPart || runs.workers[i] != 0;
            }
        }
        EXPECT_TRUE(workersTookPart);
    }
    tb::WriteFloatControl(before);
    tb::StopWorkers();
}

}  // namespace
