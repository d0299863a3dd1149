// The global object and, off Windows, the re-entrant lock behind the two
// critical-section calls, with the audit that lets tests see every entry.
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "host/stand_in/registry.h"
#include "host/stand_in/stand_in.h"

#if defined(_WIN32)

namespace {
struct Lock_Setup {
    Lock_Setup() { InitializeCriticalSection(&VARUV.lock); }
    ~Lock_Setup() { DeleteCriticalSection(&VARUV.lock); }
};
}  // namespace

Varuv_Global VARUV;
static Lock_Setup lock_setup;

namespace stand_in {
bool lock_is_observable() { return false; }
int lock_depth() {
    auto const me = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
    return VARUV.lock.OwningThread == me ? static_cast<int>(VARUV.lock.RecursionCount) : 0;
}
}  // namespace stand_in

#else

Varuv_Global VARUV;

extern "C" {

void EnterCriticalSection(CRITICAL_SECTION* section) {
    auto const me = std::this_thread::get_id();
    if (section->owner.load(std::memory_order_relaxed) == me) {
        ++section->recursion;
    } else {
        section->mutex.lock();
        section->owner.store(me, std::memory_order_relaxed);
        section->recursion = 1;
    }
    if (section == &VARUV.lock) {
        stand_in::note_lock_entry(section->recursion);
    }
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section == &VARUV.lock && section->recursion == 1) {
        stand_in::note_lock_exit();
    }
    if (--section->recursion == 0) {
        section->owner.store(std::thread::id{}, std::memory_order_relaxed);
        section->mutex.unlock();
    }
}

// Nothing to switch off here: threads send a shared object no notifications.
int DisableThreadLibraryCalls(HMODULE module) {
    stand_in::note_thread_calls_disabled(module);
    return 1;
}

}  // extern "C"

namespace stand_in {
bool lock_is_observable() { return true; }
int lock_depth() {
    return VARUV.lock.owner.load(std::memory_order_relaxed) == std::this_thread::get_id()
               ? VARUV.lock.recursion
               : 0;
}
}  // namespace stand_in

#endif
