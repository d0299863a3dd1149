// A program's arguments from the Universal C runtime, for its entry point
// (program_entry.cpp), as a Visual Studio program's start-up takes them: a
// console program, its command line split without wildcard expansion.
#include <stdlib.h>

#include "runtime.h"

namespace {
constexpr int console_app = 1;           // _crt_console_app
constexpr int unexpanded_arguments = 1;  // _crt_argv_unexpanded_arguments
}  // namespace

extern "C" {
__declspec(dllimport) void __cdecl _set_app_type(int type);
__declspec(dllimport) int __cdecl _configure_narrow_argv(int mode);
__declspec(dllimport) int* __cdecl __p___argc(void);
__declspec(dllimport) char*** __cdecl __p___argv(void);
}

void zoz7::runtime::main_arguments(int& argc, char**& argv) {
    _set_app_type(console_app);
    // It fails only when the arguments' memory cannot be had; main must
    // not start without them.
    if (_configure_narrow_argv(unexpanded_arguments) != 0) {
        abort();
    }
    argc = *__p___argc();
    argv = *__p___argv();
}
