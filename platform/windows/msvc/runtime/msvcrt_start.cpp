// A program's arguments from msvcrt.dll, for its entry point
// (program_entry.cpp).

#include "runtime.h"

// The runtime reads this through a pointer; zero keeps malloc from calling the new handler when it
// fails.
struct Startup_Info {
    int new_mode;
};

extern "C" __declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv,
                                                           char*** environment,
                                                           int expand_wildcards,
                                                           Startup_Info* info);

void zoz7::runtime::main_arguments(int& argc, char**& argv) {
    char** environment = nullptr;
    Startup_Info info{0};
    // The zero before the record leaves wildcards unexpanded, so an argument *.txt reaches main as
    // typed.
    __getmainargs(&argc, &argv, &environment, 0, &info);
}
