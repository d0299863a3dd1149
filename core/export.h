// Symbol visibility of the material library: hidden by default, and only the
// materials' constructors and operations carry ZOZ7_API.
#pragma once

#if defined(_WIN32)
#  if defined(ZOZ7_BUILDING)
#    define ZOZ7_API __declspec(dllexport)
#  else
#    define ZOZ7_API __declspec(dllimport)
#  endif
#else
#  define ZOZ7_API __attribute__((visibility("default")))
#endif

#if defined(__FAST_MATH__)
#  error "zoz7 relies on IEEE arithmetic: build it without -ffast-math"
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#  error "zoz7 needs SSE2 arithmetic on 32-bit x86 (-msse2 -mfpmath=sse): x87 keeps excess precision"
#endif
