// The one place that knows which platform the host and the library run on.
//
// On Windows the global lock is a real critical section and the load hook is
// DllMain. Elsewhere the stand-in host provides a re-entrant lock behind the
// same two calls, and a DisableThreadLibraryCalls with nothing to switch off,
// so that the library's code reads the same on every platform.
#pragma once

#include "host/export.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <atomic>
#include <mutex>
#include <thread>

// Re-entrant: a data object destroyed by its last release, inside the lock,
// releases its textures and so enters the lock again on the same thread.
struct CRITICAL_SECTION {
    std::mutex mutex;
    std::atomic<std::thread::id> owner{};
    int recursion = 0;  // written only by the owner
};

using HMODULE = void*;

extern "C" {
RUVOZ7_API void EnterCriticalSection(CRITICAL_SECTION* section);
RUVOZ7_API void LeaveCriticalSection(CRITICAL_SECTION* section);
RUVOZ7_API int DisableThreadLibraryCalls(HMODULE module);
}
#endif
