// <stdio.h> for the Microsoft C++ ABI build: the C runtime DLL's streams,
// as the tests and programs built on the package use them. The stream
// record, the standard streams, printf and sscanf are the chosen runtime's
// own (include/ucrt/ or include/msvcrt/, which the toolchain file puts
// first).
#pragma once

#include <stddef.h>
#include <stdio_runtime.h>

#ifdef __cplusplus
extern "C" {
#endif
__declspec(dllimport) FILE* __cdecl fopen(char const* path, char const* mode);
__declspec(dllimport) int __cdecl fclose(FILE* file);
__declspec(dllimport) char* __cdecl fgets(char* line, int size, FILE* file);
__declspec(dllimport) int __cdecl fputs(char const* text, FILE* file);
// What the compiler turns some printf and fputs calls into.
__declspec(dllimport) int __cdecl putchar(int c);
__declspec(dllimport) int __cdecl puts(char const* text);
__declspec(dllimport) size_t __cdecl fwrite(void const* data, size_t size, size_t n, FILE* file);
__declspec(dllimport) int __cdecl fflush(FILE* file);
#ifdef __cplusplus
}
#endif
