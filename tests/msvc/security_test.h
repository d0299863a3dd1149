// The /GS cookie at run time (tests/msvc/security_test.cpp).
#pragma once

namespace msvc_test {

// Each module's cookie, where its load configuration points, was made at
// load; the runtime's maker never gives the linked value; a right cookie
// passes the check.
void test_cookie();

// Checks a wrong cookie, inside a catch-all: the process must end there,
// with nothing caught and nothing printed after.
void test_cookie_failure();

}  // namespace msvc_test
