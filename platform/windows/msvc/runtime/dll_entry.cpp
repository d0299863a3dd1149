// A DLL's entry point: the /GS cookie and the dynamic initializers on
// process attach, then the module's own DllMain. No module of this build has
// objects to destroy on detach.
#include <windows.h>

#include "runtime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// Unprotected: it makes the cookie its own frame would be checked against.
extern "C" __attribute__((no_stack_protector)) BOOL WINAPI _DllMainCRTStartup(HINSTANCE module,
                                                                              DWORD reason,
                                                                              LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        zoz7::runtime::init_security_cookie();
        zoz7::runtime::run_initializers();
    }
    return DllMain(module, reason, reserved);
}
