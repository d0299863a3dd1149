// <stdio.h> for the Microsoft C++ ABI build: the C runtime DLL's streams,
// as the tests use them.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
typedef struct _iobuf FILE;
__declspec(dllimport) FILE* __cdecl fopen(char const* path, char const* mode);
__declspec(dllimport) int __cdecl fclose(FILE* file);
__declspec(dllimport) char* __cdecl fgets(char* line, int size, FILE* file);
__declspec(dllimport) int __cdecl printf(char const* format, ...);
// What the compiler turns some printf calls into.
__declspec(dllimport) int __cdecl putchar(int c);
__declspec(dllimport) int __cdecl puts(char const* text);
__declspec(dllimport) int __cdecl sscanf(char const* text, char const* format, ...);
__declspec(dllimport) int __cdecl fflush(FILE* file);
#ifdef __cplusplus
}
#endif
