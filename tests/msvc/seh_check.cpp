// SafeSEH as the 32-bit Windows dispatcher applies it and wine does not:
// before it calls a frame's handler, the handler must lie in an image that
// is not NO_SEH and, if the image has a SafeSEH table, be listed in it;
// otherwise the exception goes on as unhandled and the process ends. Here a
// vectored handler, which runs before the frames' handlers, walks the chain
// of frames at every exception and counts the handlers of the build's
// modules that Windows would refuse.
#include <windows.h>

#include "tests/msvc/checks.h"
#include "tests/msvc/loaded_image.h"
#include "tests/msvc/security_test.h"

namespace zoz7::msvc_test {
namespace {

constexpr WORD dll_characteristics_no_seh = 0x0400;
constexpr LONG exception_continue_search = 0;

struct Seh_Module {
    ULONG_PTR base;
    ULONG_PTR size;
    bool no_seh;
    DWORD const* table;  // sorted RVAs
    DWORD count;
};

struct Registration {
    Registration* next;
    ULONG_PTR handler;
};

Seh_Module modules[3];
int module_count = 0;
long exceptions = 0;
long frames = 0;
long refused = 0;
ULONG_PTR first_refused = 0;

// What the dispatcher decides for a handler in one of the build's modules.
bool allowed(Seh_Module const& module, ULONG_PTR handler) {
    if (module.no_seh) {
        return false;
    }
    if (module.table == nullptr) {
        return true;
    }
    DWORD const rva = static_cast<DWORD>(handler - module.base);
    for (DWORD i = 0; i < module.count; ++i) {
        if (module.table[i] == rva) {
            return true;
        }
    }
    return false;
}

void note_handler(ULONG_PTR handler) {
    for (int i = 0; i < module_count; ++i) {
        Seh_Module const& module = modules[i];
        if (handler - module.base < module.size) {
            __atomic_fetch_add(&frames, 1, __ATOMIC_RELAXED);
            if (!allowed(module, handler) &&
                __atomic_fetch_add(&refused, 1, __ATOMIC_RELAXED) == 0) {
                first_refused = handler;
            }
        }
    }
}

LONG WINAPI walk_frames(void*) {
    __atomic_fetch_add(&exceptions, 1, __ATOMIC_RELAXED);
    Registration* node = nullptr;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(node));
    while (node != nullptr && node != reinterpret_cast<Registration*>(~ULONG_PTR{0})) {
        note_handler(node->handler);
        node = node->next;
    }
    return exception_continue_search;
}

}  // namespace

void enforce_safe_seh() {
    for (char const* name : build_modules) {
        Loaded_Image const image = loaded_image(name);
        if (!check(image.base != 0, "seh", "%s is not loaded", image.shown)) {
            continue;
        }
        Seh_Module& module = modules[module_count++];
        module = {image.base, image.size, (image.characteristics & dll_characteristics_no_seh) != 0,
                  nullptr, 0};
        if (image.load_config_size >= 0x48) {
            module.table = read_at<DWORD const*>(image.load_config, 0x40);
            module.count = read_at<DWORD>(image.load_config, 0x44);
        }
    }
    // The rule itself: a listed handler passes, an address beside it does not.
    for (int i = 0; i < module_count; ++i) {
        Seh_Module const& module = modules[i];
        if (module.table != nullptr && module.count > 0) {
            check(allowed(module, module.base + module.table[0]), "seh",
                  "a listed handler is refused");
            check(!allowed(module, module.base + module.table[0] + 1), "seh",
                  "an address that is not listed is allowed");
        }
    }
    check(AddVectoredExceptionHandler(1, &walk_frames) != nullptr, "seh", "no vectored handler");
}

void check_safe_seh() {
    check(refused == 0, "seh",
          "of %ld frames' handlers in %ld exceptions, Windows would refuse %ld (the first "
          "0x%08lx): the exception would end the process",
          frames, exceptions, refused, static_cast<unsigned long>(first_refused));
}

}  // namespace zoz7::msvc_test
