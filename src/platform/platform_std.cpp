// The platform layer on systems other than Windows: a steady clock and
// the standard file test.
#if !defined(_WIN32)
#include "platform/platform.h"

#include <chrono>
#include <cstdio>

namespace tb {

static ClockFunction testClock = nullptr;

void SetClockForTesting(ClockFunction clock) { testClock = clock; }

uint32_t MillisecondClock() {
    if (testClock) return testClock();
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);  // wraps like a 32-bit millisecond timer
}

bool FileExists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace tb
#endif
