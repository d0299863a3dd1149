// <string.h> for the Microsoft C++ ABI build: the C runtime DLL's.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
// Every module's own (runtime/runtime.cpp): the compiler calls them too.
void* __cdecl memcpy(void* to, void const* from, size_t size);
void* __cdecl memset(void* to, int value, size_t size);
__declspec(dllimport) int __cdecl strcmp(char const* a, char const* b);
__declspec(dllimport) int __cdecl strncmp(char const* a, char const* b, size_t size);
__declspec(dllimport) char* __cdecl strstr(char const* text, char const* part);
__declspec(dllimport) size_t __cdecl strlen(char const* text);
#ifdef __cplusplus
}
#endif
