// The streams of msvcrt.dll (<stdio.h> includes this): its stream record,
// complete so that the standard streams can be found in the table it
// exports, and its printf and sscanf.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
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
__declspec(dllimport) int __cdecl printf(char const* format, ...);
__declspec(dllimport) int __cdecl sscanf(char const* text, char const* format, ...);
#ifdef __cplusplus
}
#endif
