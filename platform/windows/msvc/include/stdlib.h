// <stdlib.h> for the Microsoft C++ ABI build: what the compiler's
// <mm_malloc.h> and the stand-in host and tests take from the C runtime DLL.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
__declspec(dllimport) void* __cdecl malloc(size_t size);
__declspec(dllimport) void __cdecl free(void* memory);
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);
__declspec(dllimport) __declspec(noreturn) void __cdecl abort(void);
#ifdef __cplusplus
}
#endif
