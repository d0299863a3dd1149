// Symbol visibility of the host library. Everything else builds with hidden
// visibility; only what carries RUVOZ7_API crosses the library boundary.
#pragma once

#if defined(_WIN32)
#if defined(RUVOZ7_EXPORTS_LISTED)
// A host DLL whose .def file names every export itself.
#define RUVOZ7_API
#elif defined(RUVOZ7_BUILDING)
#define RUVOZ7_API __declspec(dllexport)
#else
#define RUVOZ7_API __declspec(dllimport)
#endif
#else
#define RUVOZ7_API __attribute__((visibility("default")))
#endif

// A polymorphic host class carries RUVOZ7_CLASS, and each of its entry
// points RUVOZ7_MEMBER. In the Microsoft C++ ABI every module makes its own
// vftables and type information, so only the entry points are imported: an
// imported class would import its inline members too, which the host does
// not export (a Microsoft compiler calls them through the import wherever it
// does not inline them). In the Itanium C++ ABI (GNU, Linux and mingw-w64)
// the vtable and type information are the host's, made beside the class's
// first virtual function, so the class is exported as a whole; those
// compilers never import an inline member.
#if defined(_MSC_VER)
#define RUVOZ7_CLASS
#define RUVOZ7_MEMBER RUVOZ7_API
#else
#define RUVOZ7_CLASS RUVOZ7_API
#define RUVOZ7_MEMBER
#endif
