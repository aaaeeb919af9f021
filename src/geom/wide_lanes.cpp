#include "geom/wide_lanes.h"

#include <atomic>

namespace tb {

namespace {

bool ProcessorHasAvx() {
#ifdef TUMBREL_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// Read on every search, by every worker: an atomic, so that a test's
// switch is never a data race.
std::atomic<bool>& WideLanesOn() {
    static std::atomic<bool> on{ProcessorHasAvx()};
    return on;
}

}  // namespace

bool WideLanesAvailable() {
    static const bool available = ProcessorHasAvx();
    return available;
}

bool UseWideLanes() { return WideLanesOn().load(std::memory_order_relaxed); }

void UseWideLanesForTesting(bool on) { WideLanesOn().store(on && WideLanesAvailable()); }

}  // namespace tb
