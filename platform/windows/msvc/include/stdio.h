// <stdio.h> for the Microsoft C++ ABI build: the C runtime DLL's streams,
// as the tests and programs built on the package use them.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
// The C runtime DLL's stream record, complete so that its standard streams
// can be found in the table it exports.
typedef struct _iobuf {
    char* _ptr;
    int _cnt;
    char* _base;
    int _flag;
    int _file;
    int _charbuf;
    int _bufsiz;
    char* _tmpfname;
} FILE;
__declspec(dllimport) FILE* __cdecl __iob_func(void);
#define stdin (&__iob_func()[0])
#define stdout (&__iob_func()[1])
#define stderr (&__iob_func()[2])
__declspec(dllimport) FILE* __cdecl fopen(char const* path, char const* mode);
__declspec(dllimport) int __cdecl fclose(FILE* file);
__declspec(dllimport) char* __cdecl fgets(char* line, int size, FILE* file);
__declspec(dllimport) int __cdecl printf(char const* format, ...);
__declspec(dllimport) int __cdecl fputs(char const* text, FILE* file);
// What the compiler turns some printf and fputs calls into.
__declspec(dllimport) int __cdecl putchar(int c);
__declspec(dllimport) int __cdecl puts(char const* text);
__declspec(dllimport) size_t __cdecl fwrite(void const* data, size_t size, size_t n, FILE* file);
__declspec(dllimport) int __cdecl sscanf(char const* text, char const* format, ...);
__declspec(dllimport) int __cdecl fflush(FILE* file);
#ifdef __cplusplus
}
#endif
