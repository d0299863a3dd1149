// /GS: the stack cookie that protected functions keep between their locals
// and their return address, made at load, and what a mismatch comes to.
// Nothing here may itself be protected: the cookie changes under the code
// that makes it, and a check that fails must not check again.
#include <windows.h>

#include "runtime.h"

namespace {

// The value an image is linked with. A loader that knows it replaces it in
// an image whose load configuration points at the cookie; the entry point
// replaces it where the loader did not.
constexpr ULONG_PTR linked_cookie = 0xBB40E64Eu;

constexpr DWORD pf_fastfail_available = 23;
constexpr unsigned fast_fail_stack_cookie_check_failure = 2;
constexpr unsigned status_stack_buffer_overrun = 0xC0000409u;

}  // namespace

extern "C" {

ULONG_PTR __security_cookie = linked_cookie;

// Ends the process on the spot: no exception, so no handler of a frame the
// overrun may have written over runs.
__attribute__((no_stack_protector)) __declspec(noreturn) void __cdecl __report_gsfailure() {
    if (IsProcessorFeaturePresent(pf_fastfail_available)) {
        __asm__ volatile("int $0x29" : : "c"(fast_fail_stack_cookie_check_failure));
    }
    TerminateProcess(GetCurrentProcess(), status_stack_buffer_overrun);
    __builtin_trap();
}

// What a protected function calls on its way out, with its copy of the
// cookie (xor its frame) in ecx.
__attribute__((no_stack_protector)) void __fastcall __security_check_cookie(ULONG_PTR cookie) {
    if (cookie != __security_cookie) {
        __report_gsfailure();
    }
}

}  // extern "C"

namespace zoz7::runtime {

// What differs from one process, thread, boot and moment to the next, and,
// with the stack placed at random, the stack's address.
__attribute__((no_stack_protector)) ULONG_PTR fresh_security_cookie() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    ULONG_PTR cookie = time.dwLowDateTime ^ time.dwHighDateTime;
    cookie ^= GetCurrentProcessId();
    cookie ^= GetCurrentThreadId();
    cookie ^= GetTickCount();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    cookie ^= counter.LowPart ^ static_cast<ULONG_PTR>(counter.HighPart);
    cookie ^= reinterpret_cast<ULONG_PTR>(&counter);
    // The linked value would read as "not yet made" to a loader.
    return cookie == linked_cookie ? cookie + 1 : cookie;
}

__attribute__((no_stack_protector)) void init_security_cookie() {
    if (__security_cookie == linked_cookie) {
        __security_cookie = fresh_security_cookie();
    }
}

}  // namespace zoz7::runtime
