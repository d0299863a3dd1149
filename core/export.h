// Symbol visibility of the material library: hidden by default, and only the
// materials' constructors and operations carry ZOZ7_API.
#pragma once

#if defined(_WIN32)
#if defined(ZOZ7_BUILDING)
#define ZOZ7_API __declspec(dllexport)
#else
#define ZOZ7_API __declspec(dllimport)
#endif
#else
#define ZOZ7_API __attribute__((visibility("default")))
#endif
