// What the entry points call in the other runtime pieces.
#pragma once

#include <windows.h>

namespace zoz7::runtime {

// Runs the module's dynamic initializers, in the order they were linked.
void run_initializers();

// The program's arguments, from the C runtime DLL (msvcrt_start.cpp or
// ucrt_start.cpp).
void main_arguments(int& argc, char**& argv);

// Makes this module's /GS cookie random, unless the loader already has. The
// entry point calls it first, before any protected function runs, and is
// itself unprotected.
void init_security_cookie();

// A value for the cookie; never the one the image is linked with.
ULONG_PTR fresh_security_cookie();

}  // namespace zoz7::runtime
