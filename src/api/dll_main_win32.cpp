// The DLL's entry point: the library's unload hook on Windows.
#if defined(_WIN32)
#include <windows.h>

#include "world/world.h"

// Nothing to do on attach: the world and the view tables are built by
// static initialisation. On detach every body and joint is freed; the
// world's destructor later finds the list empty.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) tb::ClearWorld();
    return TRUE;
}
#endif
