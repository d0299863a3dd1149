// The audit of the global lock, from outside the library: zoz7.dll's import
// slots for EnterCriticalSection and LeaveCriticalSection (and this
// program's and the host's) are pointed at the two functions below, which
// call the system's and, on the global lock, compare the counts the check
// watches: a count that differs at an outermost entry from what it was at
// the last outermost exit was changed while nobody held the lock.
#include <string.h>

#include "tools/check/check.h"

namespace zoz7::check {
namespace {

using Lock_Call = void(WINAPI*)(CRITICAL_SECTION*);

Lock_Call system_enter = nullptr;
Lock_Call system_leave = nullptr;
HMODULE library_module = nullptr;

struct Watched {
    int32_t const* count;
    int32_t seen;
    char const* what;
};

// Read and written only inside the lock.
Watched watched[2048];
int watched_count = 0;
bool auditing = false;
Lock_Counts counts = {};

void compare() {
    for (int i = 0; i < watched_count; ++i) {
        Watched& w = watched[i];
        if (*w.count != w.seen) {
            if (counts.changes_outside++ == 0) {
                Text t;
                t << w.what << " went from " << static_cast<long>(w.seen) << " to "
                  << static_cast<long>(*w.count);
                memcpy(counts.first_change, t.c_str(),
                       strlen(t.c_str()) + 1 < 160 ? strlen(t.c_str()) + 1 : 160);
                counts.first_change[159] = 0;
            }
            w.seen = *w.count;
        }
    }
}

void snapshot() {
    for (int i = 0; i < watched_count; ++i) {
        watched[i].seen = *watched[i].count;
    }
}

bool outermost() { return VARUV.lock.RecursionCount == 1; }

void WINAPI watched_enter(CRITICAL_SECTION* section) {
    system_enter(section);
    if (section == &VARUV.lock && outermost() && auditing) {
        compare();
    }
}

void WINAPI watched_leave(CRITICAL_SECTION* section) {
    if (section == &VARUV.lock && outermost() && auditing) {
        snapshot();
    }
    system_leave(section);
}

// From the library's side: its entries are counted.
void WINAPI library_enter(CRITICAL_SECTION* section) {
    watched_enter(section);
    if (section == &VARUV.lock) {
        ++counts.library_entries;
    }
}

template <class T>
T const* at(void const* base, DWORD offset) {
    return reinterpret_cast<T const*>(static_cast<unsigned char const*>(base) + offset);
}

// The module's import slots that hold the system's two functions, pointed
// at enter and leave.
int redirect(HMODULE module, Lock_Call enter, Lock_Call leave) {
    if (module == nullptr) {
        return 0;
    }
    // e_lfanew; past the signature and the 20-byte file header, the 32-bit
    // optional header's data directories start at 96, the imports second.
    DWORD const nt = *at<DWORD>(module, 0x3c);
    DWORD const imports = *at<DWORD>(module, nt + 4 + 20 + 96 + 8);
    if (imports == 0) {
        return 0;
    }
    int redirected = 0;
    // Each descriptor: names, time stamp, forwarder chain, dll name, slots.
    for (DWORD const* d = at<DWORD>(module, imports); d[3] != 0; d += 5) {
        auto* slot = reinterpret_cast<Lock_Call*>(reinterpret_cast<unsigned char*>(module) + d[4]);
        for (; *slot != nullptr; ++slot) {
            Lock_Call const replacement = *slot == system_enter   ? enter
                                          : *slot == system_leave ? leave
                                                                  : nullptr;
            DWORD old = 0;
            if (replacement != nullptr && VirtualProtect(slot, sizeof *slot, 0x04, &old)) {
                *slot = replacement;
                VirtualProtect(slot, sizeof *slot, old, &old);
                ++redirected;
            }
        }
    }
    return redirected;
}

Lock_Call system_function(char const* name) {
    FARPROC const f = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
    Lock_Call call = nullptr;
    memcpy(&call, &f, sizeof call);
    return call;
}

}  // namespace

bool lock_held_here() {
    return VARUV.lock.RecursionCount > 0 &&
           static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(VARUV.lock.OwningThread)) ==
               GetCurrentThreadId();
}

int watch_lock() {
    system_enter = system_function("EnterCriticalSection");
    system_leave = system_function("LeaveCriticalSection");
    if (system_enter == nullptr || system_leave == nullptr) {
        return 0;
    }
    library_module = GetModuleHandleA("zoz7.dll");
    redirect(GetModuleHandleA(nullptr), watched_enter, watched_leave);
    redirect(GetModuleHandleA("ruvoz7.dll"), watched_enter, watched_leave);
    return redirect(library_module, library_enter, watched_leave);
}

void audit(bool on) {
    zoz7::Global_Lock lock;
    auditing = on;
    snapshot();
}

void audit_now() { zoz7::Global_Lock lock; }

void watch(int32_t const* count, char const* what) {
    zoz7::Global_Lock lock;
    if (watched_count < static_cast<int>(sizeof watched / sizeof watched[0])) {
        watched[watched_count++] = {count, *count, what};
    }
}

void unwatch(int32_t const* count) {
    zoz7::Global_Lock lock;
    for (int i = 0; i < watched_count; ++i) {
        if (watched[i].count == count) {
            watched[i] = watched[--watched_count];
            return;
        }
    }
}

Lock_Counts lock_counts() {
    zoz7::Global_Lock lock;
    return counts;
}

void count_destruction_outside_lock() {
    __atomic_add_fetch(&counts.destroyed_outside, 1, __ATOMIC_RELAXED);
}

void count_call_under_lock() {
    __atomic_add_fetch(&counts.held_while_shading, 1, __ATOMIC_RELAXED);
}

void check_count_changes(Report& report) {
    Lock_Counts const c = lock_counts();
    Text entries;
    if (c.changes_outside > 0) {
        entries << c.changes_outside << " counts changed outside it, the first: " << c.first_change;
    } else {
        entries << c.library_entries << " entries by zoz7.dll";
    }
    report.check(c.library_entries > 0 && c.changes_outside == 0,
                 "lock: every count change inside the global lock", entries);
}

void check_lock(Report& report) {
    Lock_Counts const c = lock_counts();
    Text destroyed;
    if (c.destroyed_outside > 0) {
        destroyed << c.destroyed_outside << " of the check's textures destroyed outside it";
    }
    report.check(c.destroyed_outside == 0,
                 "lock: every destruction inside the global lock, by the releasing thread",
                 destroyed);
    Text held;
    if (c.held_while_shading > 0) {
        held << c.held_while_shading << " lookup and illuminate calls with the lock held";
    }
    report.check(c.held_while_shading == 0, "lock: not held while shading", held);
}

}  // namespace zoz7::check
