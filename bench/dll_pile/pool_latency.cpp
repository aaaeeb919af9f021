// bench_pool_latency: what a call of the step's worker pool costs beyond
// its tasks. Each round wakes the workers ahead (PrepareWorkers), does
// 100 us of the caller's own work (as the step's grouping), then hands
// out 2T tasks of 20 us each on T threads (ideally 40 us). Rounds run
// back to back (workers still spinning from the last call) or after a
// pause of P ms (workers asleep again). Built natively against the pool
// on standard threads and by scripts/bench-dll.sh, with the mingw
// compiler, against the pool on Windows threads (the DLL's), run under
// Wine. A program, not a test.
//
// Usage: bench_pool_latency [PAUSE_MS]   (default: both 0 and 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/worker_pool.h"

#if defined(_WIN32)
#include <windows.h>
static double NowMicroseconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1e6 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}
static void PauseMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }
#else
#include <chrono>
#include <thread>
static double NowMicroseconds() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
static void PauseMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
#endif

namespace {

void BusyFor(double microseconds) {
    const double end = NowMicroseconds() + microseconds;
    while (NowMicroseconds() < end) {
    }
}

void Task(void*, int32_t, int32_t) { BusyFor(20); }

void Run(int pauseMs) {
    for (int threads : {2, 4, 8}) {
        std::vector<double> us;
        const int rounds = pauseMs > 0 ? 300 : 2000;
        for (int i = 0; i < rounds; ++i) {
            if (pauseMs > 0) PauseMilliseconds(pauseMs);
            tb::PrepareWorkers(threads);
            BusyFor(100);
            const double t0 = NowMicroseconds();
            tb::RunParallel(threads, 2 * threads, Task, nullptr);
            us.push_back(NowMicroseconds() - t0);
        }
        tb::StopWorkers();
        std::sort(us.begin(), us.end());
        double mean = 0;
        for (double v : us) mean += v;
        mean /= static_cast<double>(us.size());
        std::printf("pause %d ms, %d threads: call us mean %.1f p50 %.1f p90 %.1f p99 %.1f (tasks alone 40)\n",
                    pauseMs, threads, mean, us[us.size() / 2], us[us.size() * 9 / 10],
                    us[us.size() * 99 / 100]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::atoi(argv[1]) < 0)) {
        std::fprintf(stderr, "usage: bench_pool_latency [PAUSE_MS]\n");
        return 2;
    }
    if (argc == 2) {
        Run(std::atoi(argv[1]));
    } else {
        Run(0);
        Run(5);
    }
    return 0;
}
