// The platform layer on Windows: the multimedia timer and the shell's
// file-exists test.
#if defined(_WIN32)
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>
#include <shlwapi.h>


namespace tb {

static ClockFunction testClock = nullptr;

void SetClockForTesting(ClockFunction clock) { testClock = clock; }

uint32_t MillisecondClock() {
    if (testClock) return testClock();
    return static_cast<uint32_t>(timeGetTime());
}

bool FileExists(const char* path) { return PathFileExistsA(path) != FALSE; }

}  // namespace tb
#endif
