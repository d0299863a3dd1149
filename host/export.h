// Symbol visibility of the host library. Everything else builds with hidden
// visibility; only what carries RUVOZ7_API crosses the library boundary.
#pragma once

#if defined(_WIN32)
#  if defined(RUVOZ7_EXPORTS_LISTED)
// A host DLL whose .def file names every export itself.
#    define RUVOZ7_API
#  elif defined(RUVOZ7_BUILDING)
#    define RUVOZ7_API __declspec(dllexport)
#  else
#    define RUVOZ7_API __declspec(dllimport)
#  endif
#else
#  define RUVOZ7_API __attribute__((visibility("default")))
#endif
