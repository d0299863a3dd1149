// The host's global lock, the one lock of the library.
#pragma once

#include "host/object.h"

namespace zoz7 {

// Holds the global lock for one scope. Every change of a reference count,
// and every deletion that follows one, happens inside such a scope.
class Global_Lock {
public:
    Global_Lock() noexcept { EnterCriticalSection(&VARUV.lock); }
    ~Global_Lock() { LeaveCriticalSection(&VARUV.lock); }
    Global_Lock(Global_Lock const&) = delete;
    Global_Lock& operator=(Global_Lock const&) = delete;
};

}  // namespace zoz7
