// The platform layer on Windows: the multimedia timer, the shell's
// file-exists test, and the DLL entry point.
#if defined(_WIN32)
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>
#include <shlwapi.h>

#include "world/world.h"

namespace tb {

static ClockFunction testClock = nullptr;

void SetClockForTesting(ClockFunction clock) { testClock = clock; }

uint32_t MillisecondClock() {
    if (testClock) return testClock();
    return static_cast<uint32_t>(timeGetTime());
}

bool FileExists(const char* path) { return PathFileExistsA(path) != FALSE; }

}  // namespace tb

// Nothing to do on attach: the world and the view tables are built by
// static initialisation. On detach every body and joint is freed; the
// world's destructor later finds the list empty.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) tb::ClearWorld();
    return TRUE;
}
#endif
