// The /GS cookie (tests/msvc/security_test.cpp) and Control Flow Guard
// (tests/msvc/guard_check.cpp) at run time.
#pragma once

namespace msvc_test {

// Each module's cookie, where its load configuration points, was made at
// load; the runtime's maker never gives the linked value; a right cookie
// passes the check.
void test_cookie();

// Checks a wrong cookie, inside a catch-all: the process must end there,
// with nothing caught and nothing printed after.
void test_cookie_failure();

// Puts a check into every module's Control Flow Guard pointer that counts
// each indirect call into a guarded module at an address its function
// table does not list; false (and failed checks) if a module is not guarded.
bool enforce_control_flow_guard();

// Fails if any call was counted.
void check_control_flow_guard();

}  // namespace msvc_test
