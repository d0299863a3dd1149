// A program's entry point: its arguments from the C runtime DLL, the
// dynamic initializers, main, and exit, which flushes the streams.
#include <stdlib.h>

// This is what calls main: the one place a program may.
#pragma clang diagnostic ignored "-Wmain"

namespace zoz7_runtime {
void run_initializers();
}

struct Startup_Info {
    int new_mode;
};

extern "C" {
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** environment,
                                                int expand_wildcards, Startup_Info* info);
int main(int argc, char** argv);

void __cdecl mainCRTStartup() {
    int argc = 0;
    char** argv = nullptr;
    char** environment = nullptr;
    Startup_Info info{0};
    __getmainargs(&argc, &argv, &environment, 0, &info);
    zoz7_runtime::run_initializers();
    exit(main(argc, argv));
}
}
