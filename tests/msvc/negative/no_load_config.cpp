// An image as the build made them before they had a load configuration: a
// frame with a cleanup around a call that may throw (operator new) registers
// __CxxFrameHandler3's thunk, and the source file's name puts the build
// machine's folders in the image; lld-link marks it GUARD_CF all the same.
// The image checks must fail on it, each for its reason.
#include <stdio.h>
#include <stdlib.h>

// Neither C runtime DLL of the Universal C runtime exports the global
// operator new: a Microsoft toolchain links it from a static library, which
// this image goes without.
void* operator new(unsigned int size) { return malloc(size); }
void operator delete(void* memory) noexcept { free(memory); }

namespace {

struct Closer {
    ~Closer() { puts("closed"); }
};

}  // namespace

extern "C" __declspec(dllexport) void zoz7_negative_where() {
    Closer closer;
    int* held = new int(0);
    puts(reinterpret_cast<char const*>(held));
    puts(__FILE__);
    delete held;
}
