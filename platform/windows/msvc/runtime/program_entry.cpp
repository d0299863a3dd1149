// A program's entry point: the /GS cookie, its arguments from the C runtime
// DLL, the dynamic initializers, main, and exit, which flushes the streams.
#include <stdlib.h>

#include "runtime.h"

// This is what calls main: the one place a program may.
#pragma clang diagnostic ignored "-Wmain"

struct Startup_Info {
    int new_mode;
};

extern "C" {
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** environment,
                                                int expand_wildcards, Startup_Info* info);
int main(int argc, char** argv);

// Unprotected: it makes the cookie its own frame would be checked against
// (it never returns; exit ends the process).
__attribute__((no_stack_protector)) void __cdecl mainCRTStartup() {
    zoz7_runtime::init_security_cookie();
    int argc = 0;
    char** argv = nullptr;
    char** environment = nullptr;
    Startup_Info info{0};
    __getmainargs(&argc, &argv, &environment, 0, &info);
    zoz7_runtime::run_initializers();
    exit(main(argc, argv));
}
}
