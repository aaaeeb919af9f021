#include "geom/wide_lanes.h"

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

}  // namespace

bool WideLanesAvailable() {
    static const bool available = ProcessorHasAvx();
    return available;
}

std::atomic<bool> wideLanesOn{false};

namespace {
const bool wideLanesTaken = (wideLanesOn.store(WideLanesAvailable()), true);
}  // namespace

void UseWideLanesForTesting(bool on) { wideLanesOn.store(on && WideLanesAvailable()); }

}  // namespace tb
