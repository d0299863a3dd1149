// <malloc.h> for the Microsoft C++ ABI build, as the compiler's
// <mm_malloc.h> declares it on Windows.
#pragma once

#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif
__declspec(dllimport) void* __cdecl _aligned_malloc(size_t size, size_t alignment);
__declspec(dllimport) void __cdecl _aligned_free(void* memory);
#ifdef __cplusplus
}
#endif
