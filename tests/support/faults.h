// Fault sweeps: an operation runs with the kth host fault of one kind armed,
// for k = 1, 2, ... until a run meets no fault, and after every run the host
// must be as the operation found it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/stand_in/stand_in.h"

namespace zoz7::test {

enum class Fault {
    no_memory,         // the kth OL_Object allocation gives null
    throwing_texture,  // the kth OL_Texture() construction throws stand_in::Host_Fault
};

inline char const* name(Fault fault) {
    return fault == Fault::no_memory ? "no_memory" : "throwing_texture";
}
inline std::ostream& operator<<(std::ostream& out, Fault fault) { return out << name(fault); }

// One operation under test.
struct Fault_Target {
    // Runs before the fault is armed: what the operation needs but is not
    // itself under test, such as data for OL_Material() to leave in a handle.
    std::function<void()> prepare = [] {};
    // The operation, inside a scope that destroys whatever it made; true when
    // its result held data (a handle's record, a copy, a texture).
    std::function<bool()> run;
    // Runs after every run, with the fault cleared: what prepare made must be
    // gone, say.
    std::function<void()> after = [] {};
    // Reference counts that every run, faulted or not, leaves as it found them.
    std::function<std::vector<int>()> counts = [] { return std::vector<int>{}; };
    // Counted objects that a throwing run destroys while unwinding: the record
    // being built, which nobody held, so it goes without the global lock.
    long unwound = 0;
};

namespace faults_detail {

inline void arm(Fault fault, long k) {
    if (fault == Fault::no_memory) {
        stand_in::fail_allocation(k);
    } else {
        stand_in::throw_at_texture_construction(k);
    }
}

// The events of one kind that happened between two readings of the counters.
inline long events(Fault fault, stand_in::Counters const& from, stand_in::Counters const& to) {
    return fault == Fault::no_memory ? to.allocations - from.allocations
                                     : to.texture_handles - from.texture_handles;
}

}  // namespace faults_detail

// A run with nothing armed first shows how many chances the operation gives
// the fault and what it returns; then each chance is taken in turn. A fault
// that is met must be met exactly once: no memory gives a null result and no
// exception, a throwing constructor gives the exception to the caller and
// nothing after it is built. Met or not, the counts, the host's live objects
// and its memory come back to where they were. Returns the number of chances.
inline long sweep_faults(Fault fault, Fault_Target const& target, std::string const& what) {
    using stand_in::Counters;
    using stand_in::counters;

    target.prepare();
    Counters const dry = counters();
    bool const gives = target.run();
    long const chances = faults_detail::events(fault, dry, counters());
    target.after();

    for (long k = 1; k <= chances + 1; ++k) {
        SCOPED_TRACE(what + ", " + name(fault) + " at " + std::to_string(k) + " of " +
                     std::to_string(chances));
        bool const met = k <= chances;
        std::vector<int> const counts = target.counts();
        Counters const start = counters();
        target.prepare();
        Counters const armed = counters();
        faults_detail::arm(fault, k);
        bool threw = false;
        bool gave = false;
        try {
            gave = target.run();
        } catch (stand_in::Host_Fault const&) {
            threw = true;
        }
        stand_in::clear_faults();
        Counters const end = counters();
        target.after();

        if (fault == Fault::no_memory) {
            EXPECT_FALSE(threw) << "running out of memory is not an exception";
            EXPECT_EQ(end.failed_allocations - armed.failed_allocations, met ? 1 : 0);
            EXPECT_EQ(gave, met ? false : gives);
        } else {
            EXPECT_EQ(threw, met) << "the host's exception reaches the caller, and only it";
            EXPECT_EQ(faults_detail::events(fault, armed, end), met ? k - 1 : chances)
                << "nothing is built after the constructor that threw";
            if (!threw) {
                EXPECT_EQ(gave, gives);
            }
        }
        EXPECT_EQ(target.counts(), counts) << "reference counts";
        EXPECT_EQ(end.live_objects, start.live_objects) << "counted objects left behind";
        EXPECT_EQ(end.allocations - start.allocations, end.frees - start.frees)
            << "memory not given back to the host allocator";
        EXPECT_EQ(end.destroyed_outside_lock - start.destroyed_outside_lock,
                  threw ? target.unwound : 0)
            << "counted objects destroyed without the global lock";
    }
    return chances;
}

}  // namespace zoz7::test
