// The loader's record of a module, as far as the tests of thread
// notifications read it: the layout 32-bit Windows has always had, and the
// one wine keeps. Shared by the GoogleTest suite and the Microsoft ABI build's
// plain test program.
#pragma once

#include <windows.h>
#if defined(__MINGW32__)
#include <winternl.h>
#endif

namespace zoz7::test {

struct Loader_Entry {
    LIST_ENTRY in_load_order;
    LIST_ENTRY in_memory_order;
    LIST_ENTRY in_initialization_order;
    void* dll_base;
    void* entry_point;
    ULONG size_of_image;
    UNICODE_STRING full_dll_name;
    UNICODE_STRING base_dll_name;
    ULONG flags;
};

// Set by DisableThreadLibraryCalls: the loader skips the module's entry point
// when a thread starts or ends.
constexpr ULONG no_thread_calls = 0x00040000;

using Entry_Point = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// The record of the module that holds address, or null.
inline Loader_Entry* loader_entry(void const* address) {
    using Find_Entry = LONG(NTAPI*)(void const*, Loader_Entry**);
    FARPROC const found = GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrFindEntryForAddress");
    if (found == nullptr) {
        return nullptr;
    }
    Loader_Entry* entry = nullptr;
    auto const find = reinterpret_cast<Find_Entry>(reinterpret_cast<void*>(found));
    return find(address, &entry) == 0 ? entry : nullptr;
}

}  // namespace zoz7::test
