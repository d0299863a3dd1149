// What a module of this ABI takes from the compiler's runtime library,
// which this build does not have, beyond what the runtime DLLs export: the
// type information objects' vftable, the floating-point marker and the
// dynamic initializers' table. msvcrt.dll lacks more (msvcrt_support.cpp);
// vcruntime140.dll exports the rest. Every module links its own copy; none
// of it keeps state.

extern "C" {

// The end of an exception leaving a noexcept function: the runtime DLL's
// (vcruntime140.dll), or msvcrt_support.cpp's.
__declspec(noreturn) void __std_terminate();

// Every object file that uses floating point refers to this symbol.
int _fltused = 0x9875;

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

namespace zoz7::runtime {

void run_initializers() {
    for (Initializer const* i = initializers_begin + 1; i < initializers_end; ++i) {
        if (*i != nullptr) {
            (*i)();
        }
    }
}

}  // namespace zoz7::runtime
