/*
 * Asks the processor once which lane widths it can run, then publishes each answer in an atomic
 * flag that is set during static initialization and that tests can switch.
 */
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

bool ProcessorHasAvx512() {
#ifdef TUMBREL_SIXTEEN_LANES
    // The runtime's test also asks the system whether it saves the mask
    // and 512-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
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
// The comma expression exists for its store; until this initializer runs, the flag reads its
// constant-initialized false.
const bool wideLanesTaken = (wideLanesOn.store(WideLanesAvailable()), true);
}  // namespace

// Asking for true on a processor without AVX still stores false.
void UseWideLanesForTesting(bool on) { wideLanesOn.store(on && WideLanesAvailable()); }

bool SixteenLanesAvailable() {
    static const bool available = WideLanesAvailable() && ProcessorHasAvx512();
    return available;
}

std::atomic<bool> sixteenLanesOn{false};

namespace {
const bool sixteenLanesTaken = (sixteenLanesOn.store(SixteenLanesAvailable()), true);
}  // namespace

// Independent of the wide flag: turning that one off leaves this one as it was.
void UseSixteenLanesForTesting(bool on) { sixteenLanesOn.store(on && SixteenLanesAvailable()); }

}  // namespace tb
