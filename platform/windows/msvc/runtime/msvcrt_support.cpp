// What a module linking msvcrt.dll takes from the compiler's runtime
// library, which vcruntime140.dll would export: the handlers of an exception
// leaving a noexcept function and of a pure virtual call, and the two memory
// routines the compiler calls on its own.

// msvcrt.dll's terminate(): what a noexcept function that lets an exception
// out, and a pure virtual call, come to.
__declspec(dllimport) __declspec(noreturn) void terminate();

extern "C" {

__declspec(noreturn) void __std_terminate() { terminate(); }

__declspec(noreturn) int __cdecl _purecall() { terminate(); }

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

}  // extern "C"
