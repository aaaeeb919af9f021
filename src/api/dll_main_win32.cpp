// The DLL's entry point: the library's unload hook on Windows.
#if defined(_WIN32)
#include <windows.h>

#include "platform/worker_pool.h"
#include "world/world.h"

// Nothing to do on attach: the world and the view tables are built by
// static initialisation. On detach every body and joint is freed (the
// world's destructor later finds the list empty) and, when the DLL is
// unloaded while the process goes on, the step's worker threads are ended
// (at process exit they are gone already).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) {
        tb::ClearWorld();
        if (reserved == nullptr) tb::StopWorkersFromUnload();
    }
    return TRUE;
}
#endif
