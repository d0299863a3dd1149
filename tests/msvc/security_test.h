// What Windows enforces at run time and wine does not: the /GS cookie
// (tests/msvc/security_test.cpp), Control Flow Guard
// (tests/msvc/guard_check.cpp) and SafeSEH (tests/msvc/seh_check.cpp).
#pragma once

namespace zoz7::msvc_test {

// Each module's cookie, where its load configuration points, was made at
// load; the runtime's maker never gives the linked value; a right cookie
// passes the check.
void test_cookie();

// Checks a wrong cookie, inside a catch-all: the process must end there,
// with nothing caught and nothing printed after.
void test_cookie_failure();

// Puts a check into every module's Control Flow Guard pointer that counts
// each indirect call into a guarded module at an address its function
// table does not list (a module that is not guarded fails a check).
void enforce_control_flow_guard();

// Fails if any call was counted.
void check_control_flow_guard();

// Walks the frames at every exception, with a vectored handler, and counts
// each handler in one of the build's modules that the dispatcher would
// refuse (NO_SEH image, or not in its SafeSEH table).
void enforce_safe_seh();

// Fails if any handler was counted.
void check_safe_seh();

}  // namespace zoz7::msvc_test
