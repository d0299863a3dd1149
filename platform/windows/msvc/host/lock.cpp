// The global object, whose lock is the system's critical section, and the
// audit of that lock: the host takes it through the two calls below, and
// routes a watched module's calls through them too.
#include "platform/windows/msvc/host/bookkeeping.h"
#include "platform/windows/msvc/host/stand_in.h"

Varuv_Global VARUV;

namespace stand_in {
namespace {

constexpr DWORD page_readwrite = 0x04;

bool owned_by_caller(CRITICAL_SECTION const& section) {
    return section.OwningThread ==
           reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

void WINAPI audited_enter(CRITICAL_SECTION* section) {
    EnterCriticalSection(section);
    if (section == &VARUV.lock) {
        note_lock_entry(static_cast<int>(section->RecursionCount));
    }
}

void WINAPI audited_leave(CRITICAL_SECTION* section) {
    if (section == &VARUV.lock && section->RecursionCount == 1) {
        note_lock_exit();
    }
    LeaveCriticalSection(section);
}

// The parts of a PE image that lead to its import address table.
template <class T>
T const* at(unsigned char const* base, DWORD offset) {
    return reinterpret_cast<T const*>(base + offset);
}

struct Import_Descriptor {
    DWORD names;  // RVA of the import lookup table: hint/name RVAs, 0-terminated
    DWORD time_date_stamp;
    DWORD forwarder_chain;
    DWORD dll_name;
    DWORD slots;  // RVA of the import address table
};

bool same_name_ignoring_case(char const* a, char const* b) {
    for (;; ++a, ++b) {
        char const x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char const y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

bool same_name(char const* a, char const* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void enter_global_lock() { audited_enter(&VARUV.lock); }
void leave_global_lock() { audited_leave(&VARUV.lock); }

int lock_depth() {
    return owned_by_caller(VARUV.lock) ? static_cast<int>(VARUV.lock.RecursionCount) : 0;
}

int watch_lock_calls(HMODULE module) {
    if (module == nullptr) {
        return 0;
    }
    auto const* base = reinterpret_cast<unsigned char const*>(module);
    // e_lfanew; then the signature, the 20-byte file header, and in the
    // 32-bit optional header the data directories from offset 96, the
    // import directory second.
    DWORD const nt = *at<DWORD>(base, 0x3c);
    DWORD const imports = *at<DWORD>(base, nt + 4 + 20 + 96 + 8);
    if (imports == 0) {
        return 0;
    }
    int redirected = 0;
    for (auto const* d = at<Import_Descriptor>(base, imports); d->dll_name != 0; ++d) {
        if (!same_name_ignoring_case(at<char>(base, d->dll_name), "KERNEL32.dll")) {
            continue;
        }
        DWORD const* names = at<DWORD>(base, d->names);
        auto* slots = reinterpret_cast<ULONG_PTR*>(const_cast<unsigned char*>(base) + d->slots);
        for (int i = 0; names[i] != 0; ++i) {
            if ((names[i] & 0x80000000u) != 0) {
                continue;  // imported by ordinal
            }
            char const* name = at<char>(base, names[i] + 2);  // past the hint
            void(WINAPI * replacement)(CRITICAL_SECTION*) = nullptr;
            if (same_name(name, "EnterCriticalSection")) {
                replacement = audited_enter;
            } else if (same_name(name, "LeaveCriticalSection")) {
                replacement = audited_leave;
            }
            if (replacement == nullptr) {
                continue;
            }
            DWORD old = 0;
            if (VirtualProtect(&slots[i], sizeof(ULONG_PTR), page_readwrite, &old)) {
                slots[i] = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&slots[i], sizeof(ULONG_PTR), old, &old);
                ++redirected;
            }
        }
    }
    return redirected;
}

}  // namespace stand_in

// The host asks for thread notifications: the tests compare the library,
// which asks for none, with it.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&VARUV.lock);
        stand_in::start_bookkeeping();
    }
    return TRUE;
}
