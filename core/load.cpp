// Library load. The library keeps no per-thread state, so it asks to hear
// nothing of threads starting and ending; it has nothing else to do on load
// or unload.
#include "host/platform.h"

#if defined(_WIN32)

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

#else

extern "C" void* __dso_handle;  // unique to each shared object

namespace {
__attribute__((constructor)) void on_load() { DisableThreadLibraryCalls(&__dso_handle); }
}  // namespace

#endif
