// A DLL's entry point: the dynamic initializers on process attach, then the
// module's own DllMain. No module of this build has objects to destroy on
// detach.
#include <windows.h>

namespace zoz7_runtime {
void run_initializers();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI _DllMainCRTStartup(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        zoz7_runtime::run_initializers();
    }
    return DllMain(module, reason, reserved);
}
