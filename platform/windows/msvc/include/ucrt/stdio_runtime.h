// The streams of the Universal C runtime (<stdio.h> includes this), as its
// own headers give them: the stream record is opaque, the standard streams
// come from __acrt_iob_func, and printf and sscanf are inline calls of the
// one formatting and one scanning function the runtime exports.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
typedef struct _iobuf {
    void* _Placeholder;
} FILE;
__declspec(dllimport) FILE* __cdecl __acrt_iob_func(unsigned index);
#define stdin (__acrt_iob_func(0))
#define stdout (__acrt_iob_func(1))
#define stderr (__acrt_iob_func(2))

// The options word of the __stdio_common_* calls: none, the standard
// behaviour, which is a Visual Studio program's default; and no locale
// (the current one).
#define ZOZ7_UCRT_STDIO_OPTIONS 0ull
__declspec(dllimport) int __cdecl __stdio_common_vfprintf(unsigned long long options, FILE* file,
                                                          char const* format, void* locale,
                                                          va_list arguments);
__declspec(dllimport) int __cdecl __stdio_common_vsscanf(unsigned long long options,
                                                         char const* text, size_t length,
                                                         char const* format, void* locale,
                                                         va_list arguments);

static __inline int __cdecl printf(char const* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int const written =
        __stdio_common_vfprintf(ZOZ7_UCRT_STDIO_OPTIONS, stdout, format, NULL, arguments);
    va_end(arguments);
    return written;
}

// The text's length unknown: read up to its terminating zero.
static __inline int __cdecl sscanf(char const* text, char const* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int const assigned =
        __stdio_common_vsscanf(ZOZ7_UCRT_STDIO_OPTIONS, text, (size_t)-1, format, NULL, arguments);
    va_end(arguments);
    return assigned;
}
#ifdef __cplusplus
}
#endif
