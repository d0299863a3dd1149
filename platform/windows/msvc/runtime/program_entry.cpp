// A program's entry point: the /GS cookie, its arguments from the C runtime
// DLL (msvcrt_start.cpp or ucrt_start.cpp), the dynamic initializers, main,
// and exit, which flushes the streams.
#include <stdlib.h>

#include "runtime.h"

// This is what calls main: the one place a program may.
#pragma clang diagnostic ignored "-Wmain"

extern "C" {
int main(int argc, char** argv);

// Unprotected: it makes the cookie its own frame would be checked against
// (it never returns; exit ends the process).
__attribute__((no_stack_protector)) void __cdecl mainCRTStartup() {
    zoz7::runtime::init_security_cookie();
    int argc = 0;
    char** argv = nullptr;
    zoz7::runtime::main_arguments(argc, argv);
    zoz7::runtime::run_initializers();
    exit(main(argc, argv));
}
}
