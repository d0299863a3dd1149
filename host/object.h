// The host's allocator, counted base and global object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/export.h"
#include "host/platform.h"

// Allocator of every counted object. operator new is non-throwing, so a
// new-expression yields null when memory runs out and constructs nothing.
class RUVOZ7_CLASS OL_Object {
public:
    RUVOZ7_MEMBER static void* operator new(std::size_t size) noexcept;
    RUVOZ7_MEMBER static void operator delete(void* memory) noexcept;
};

// Base of every counted object: material data, texture data, light data and
// camera data. The count is changed only inside the global lock; the object
// is deleted, through its virtual destructor, by the release that takes the
// count to 0.
class RUVOZ7_CLASS OL_Counted : public OL_Object {
public:
    RUVOZ7_MEMBER virtual ~OL_Counted();

    OL_Counted(OL_Counted const&) = delete;
    OL_Counted& operator=(OL_Counted const&) = delete;

    std::int32_t reference_count;

protected:
    RUVOZ7_MEMBER OL_Counted();
};

// The host's global object. Its first member is the global lock.
struct Varuv_Global {
    CRITICAL_SECTION lock;
};

extern "C" RUVOZ7_API Varuv_Global VARUV;
