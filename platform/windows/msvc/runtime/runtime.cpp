// What a module of this ABI takes from the compiler's runtime library,
// which this build does not have, beyond what the C runtime DLL exports:
// the type information objects' vftable, the handlers of an exception
// leaving a noexcept function and of a pure virtual call, the floating-point
// marker, the two memory routines the compiler calls on its own, and the
// dynamic initializers' table. Every module links its own copy; none of it keeps
// state.

// The C runtime DLL's terminate(): what a noexcept function that lets an
// exception out, and a pure virtual call, come to.
__declspec(dllimport) __declspec(noreturn) void terminate();

extern "C" {

__declspec(noreturn) void __std_terminate() { terminate(); }

__declspec(noreturn) int __cdecl _purecall() { terminate(); }

// Every object file that uses floating point refers to this symbol.
int _fltused = 0x9875;

// The compiler calls these for copies and clears of its own choosing, so
// they must not be written as loops it would turn back into such calls.
void* __cdecl memcpy(void* to, void const* from, unsigned int size) {
    void* d = to;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(size) : : "memory");
    return to;
}

void* __cdecl memset(void* to, int value, unsigned int size) {
    void* d = to;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(size) : "a"(value) : "memory");
    return to;
}

// RTTI type descriptors point at it; no type information object is ever
// destroyed through it, so its one slot ends the process.
using Slot = void (*)();
extern Slot const type_info_vftable[1] __asm__("??_7type_info@@6B@");
Slot const type_info_vftable[1] = {reinterpret_cast<Slot>(&__std_terminate)};

}  // extern "C"

// ---- Dynamic initializers ----------------------------------------------------

// The compiler lists a module's dynamic initializers in .CRT$XCU; the linker
// sorts the sections by name, so these two bracket the list.
using Initializer = void(__cdecl*)();

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) Initializer const initializers_begin[1] = {nullptr};
__declspec(allocate(".CRT$XCZ")) Initializer const initializers_end[1] = {nullptr};

namespace zoz7_runtime {

void run_initializers() {
    for (Initializer const* i = initializers_begin + 1; i < initializers_end; ++i) {
        if (*i != nullptr) {
            (*i)();
        }
    }
}

}  // namespace zoz7_runtime
