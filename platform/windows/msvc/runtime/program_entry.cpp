// A program's entry point: its arguments from the C runtime DLL
// (msvcrt_start.cpp or ucrt_start.cpp), the dynamic initializers, main, and
// exit, which flushes the streams.
#include <stdlib.h>

// This is what calls main: the one place a program may.
#pragma clang diagnostic ignored "-Wmain"

namespace zoz7_runtime {
void run_initializers();
void main_arguments(int& argc, char**& argv);
}  // namespace zoz7_runtime

extern "C" {
int main(int argc, char** argv);

void __cdecl mainCRTStartup() {
    int argc = 0;
    char** argv = nullptr;
    zoz7_runtime::main_arguments(argc, argv);
    zoz7_runtime::run_initializers();
    exit(main(argc, argv));
}
}
