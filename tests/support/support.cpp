#include "tests/support/support.h"

#include <cmath>

#include "core/float_environment.h"

namespace zoz7::test {

double platform_pow(double x, double y) {
    zoz7::Float_Environment const model;
    zoz7::Float_Environment::Powers const powers;
    return std::pow(x, y);
}

Host_Test::Host_Test()
    : live_at_start_(stand_in::counters().live_objects),
      changes_at_start_(stand_in::counters().count_changes_outside_lock) {
    stand_in::clear_faults();
    stand_in::audit_counts(true);
}

// Runs after the derived fixture's members are destroyed.
Host_Test::~Host_Test() {
    stand_in::check_counts();
    stand_in::audit_counts(false);
    stand_in::clear_faults();
    // Compared with the start, not with zero, so an earlier test's leak is not charged to this
    // one.
    EXPECT_EQ(stand_in::counters().count_changes_outside_lock, changes_at_start_)
        << "a reference count changed outside the global lock";
    EXPECT_EQ(stand_in::counters().live_objects, live_at_start_) << "counted objects leaked";
}

}  // namespace zoz7::test
