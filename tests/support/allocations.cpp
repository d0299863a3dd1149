// Counts the calling thread's heap allocations, so that a test can show that
// an operation allocates nothing.
//
// In the sanitizer builds this replaces the sanitizers' own operator new as
// well, and that is safe: it allocates with malloc and frees with free, which
// they intercept, so leaks, overflows, uses after free and races are still
// seen. Only a mismatch of new[] with delete goes unnoticed.
#include <cstdlib>
#include <new>

#include "tests/support/support.h"

namespace {
thread_local long allocations = 0;
}  // namespace

namespace zoz7::test {
long heap_allocations() { return allocations; }
}  // namespace zoz7::test

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
