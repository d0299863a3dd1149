// Control Flow Guard as Windows enforces it and wine does not: every module
// of the build checks the target of each indirect call through its load
// configuration's check pointer, which Windows fills with its own check
// (wine leaves the runtime's, which lets everything through). Here the test
// program puts in one that fails a call into a guarded module at an address
// that module's function table does not list, so that every section runs
// as it would on Windows: the host's calls of the library's virtual slots,
// the library's calls of the host's, the dynamic initializers.
#include <windows.h>

#include "tests/msvc/checks.h"
#include "tests/msvc/loaded_image.h"
#include "tests/msvc/security_test.h"

namespace zoz7::msvc_test {
namespace {

constexpr WORD dll_characteristics_guard_cf = 0x4000;
constexpr DWORD page_readwrite = 0x04;

struct Guarded_Module {
    ULONG_PTR base;
    ULONG_PTR size;
    DWORD const* table;  // RVAs, each followed by `extra` bytes of flags
    DWORD count;
    DWORD extra;
};

Guarded_Module modules[3];
int module_count = 0;
long violations = 0;
long calls = 0;
ULONG_PTR first_violation = 0;

bool listed(Guarded_Module const& module, ULONG_PTR target) {
    DWORD const rva = static_cast<DWORD>(target - module.base);
    auto const* entry = reinterpret_cast<unsigned char const*>(module.table);
    for (DWORD i = 0; i < module.count; ++i) {
        if (*reinterpret_cast<DWORD const*>(entry) == rva) {
            return true;
        }
        entry += 4 + module.extra;
    }
    return false;
}

}  // namespace
}  // namespace zoz7::msvc_test

extern "C" {

// Called by the check below with the target; plain integer code, no
// indirect call of its own.
void __cdecl zoz7_test_check_call_target(ULONG_PTR target) {
    using namespace zoz7::msvc_test;
    __atomic_fetch_add(&calls, 1, __ATOMIC_RELAXED);
    for (int i = 0; i < module_count; ++i) {
        Guarded_Module const& module = modules[i];
        if (target - module.base < module.size && !listed(module, target)) {
            if (__atomic_fetch_add(&violations, 1, __ATOMIC_RELAXED) == 0) {
                first_violation = target;
            }
        }
    }
}

// The check's convention: the target in ecx, which the call site then calls
// through, so ecx (and, to be safe, eax and edx) come back as they were.
__attribute__((naked)) void zoz7_test_guard_check() {
    __asm__(
        "pushl %eax\n\t"
        "pushl %ecx\n\t"
        "pushl %edx\n\t"
        "pushl %ecx\n\t"
        "calll _zoz7_test_check_call_target\n\t"
        "addl $4, %esp\n\t"
        "popl %edx\n\t"
        "popl %ecx\n\t"
        "popl %eax\n\t"
        "retl");
}

}  // extern "C"

namespace zoz7::msvc_test {

void enforce_control_flow_guard() {
    bool ok = true;
    for (char const* name : build_modules) {
        Loaded_Image const image = loaded_image(name);
        if (!check(image.base != 0, "guard", "%s is not loaded", image.shown) ||
            !check((image.characteristics & dll_characteristics_guard_cf) != 0 &&
                       image.load_config_size >= 0x5C,
                   "guard", "%s is not built with Control Flow Guard", image.shown)) {
            ok = false;
            continue;
        }
        auto* const check_pointer = read_at<void**>(image.load_config, 0x48);
        DWORD const guard_flags = read_at<DWORD>(image.load_config, 0x58);
        modules[module_count++] = {image.base, image.size,
                                   read_at<DWORD const*>(image.load_config, 0x50),
                                   read_at<DWORD>(image.load_config, 0x54), guard_flags >> 28};
        DWORD old = 0;
        if (!check(VirtualProtect(check_pointer, sizeof(void*), page_readwrite, &old) != 0, "guard",
                   "%s's check pointer cannot be written", image.shown)) {
            ok = false;
            continue;
        }
        *check_pointer = reinterpret_cast<void*>(&zoz7_test_guard_check);
        VirtualProtect(check_pointer, sizeof(void*), old, &old);
    }
    // The check itself: a listed function passes, an address inside a
    // function fails.
    if (ok) {
        auto const listed_target = reinterpret_cast<ULONG_PTR>(&zoz7_test_guard_check);
        zoz7_test_check_call_target(listed_target);
        check(violations == 0, "guard", "a listed function fails the check");
        zoz7_test_check_call_target(listed_target + 1);
        check(violations == 1, "guard", "an address inside a function passes the check");
        violations = 0;
        calls = 0;
    }
}

void check_control_flow_guard() {
    check(violations == 0, "guard",
          "%ld of %ld indirect calls to addresses no function table lists (the first to "
          "0x%08lx): Windows would end the process",
          violations, calls, static_cast<unsigned long>(first_violation));
}

}  // namespace zoz7::msvc_test
