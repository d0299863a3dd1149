// An image with the load configuration that links in a handler the
// compiler did not name to the linker (hand-written registration, as
// assembly would do it): the handler is missing from the SafeSEH table, and
// the loader of a 32-bit process would refuse it. The image checks must
// fail on it for that alone.
#include <windows.h>

extern "C" {

void __cdecl zoz7_negative_handler() {}

__declspec(dllexport) void zoz7_negative_register() {
    __asm__ volatile(
        "pushl $_zoz7_negative_handler\n\t"
        "pushl %%fs:0\n\t"
        "movl %%esp, %%fs:0\n\t"
        "movl (%%esp), %%eax\n\t"
        "movl %%eax, %%fs:0\n\t"
        "addl $8, %%esp"
        :
        :
        : "eax", "memory");
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"
