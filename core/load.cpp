// Library load. The library keeps no per-thread state, so it asks to hear
// nothing of threads starting and ending; it has nothing else to do on load
// or unload.
#include "host/platform.h"

#if defined(_WIN32)

#if defined(__MINGW32__)
// Windows ignores DisableThreadLibraryCalls for a DLL with static TLS, and the
// mingw-w64 start-up code gives every DLL a TLS directory through the one
// symbol below. The library has no thread-local data, so it defines that
// symbol as "no TLS initialiser": the runtime's TLS support is not linked in
// and the DLL carries no TLS directory.
extern "C" {
extern PIMAGE_TLS_CALLBACK const __dyn_tls_init_callback;
PIMAGE_TLS_CALLBACK const __dyn_tls_init_callback = nullptr;
}
#endif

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
