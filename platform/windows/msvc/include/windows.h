// <windows.h> for the Microsoft C++ ABI build, which has no Windows SDK: the
// types and the kernel32 calls that the library, the stand-in host and the
// tests use, with the layouts and calling conventions of 32-bit Windows.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The callee pops its own arguments, so a prototype here whose parameters differ in size from the
// real function's would unbalance the caller's stack or fail to link.
#define WINAPI __stdcall
#define NTAPI __stdcall
#define TRUE 1
#define FALSE 0
#define INFINITE 0xFFFFFFFFu

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned short USHORT;
// long stays 32 bits wide on Windows, so DWORD, LONG and ULONG match the system's fields.
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef void* LPVOID;
typedef void* HANDLE;
typedef wchar_t WCHAR;
typedef char const* LPCSTR;
// Carries no real signature: cast a GetProcAddress result to the function's own type before
// calling it.
typedef int(WINAPI* FARPROC)(void);

// A tag that gives module handles a pointer type of their own, so a plain HANDLE does not convert
// to one silently in C++.
struct HINSTANCE__ {
    int unused;
};
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

typedef struct _LIST_ENTRY {
    struct _LIST_ENTRY* Flink;
    struct _LIST_ENTRY* Blink;
} LIST_ENTRY;

typedef struct _UNICODE_STRING {
    // Counted in bytes, not characters: three WCHARs give 6. The buffer need not end in a zero.
    USHORT Length;
    USHORT MaximumLength;
    WCHAR* Buffer;
} UNICODE_STRING;

typedef struct _RTL_CRITICAL_SECTION {
    void* DebugInfo;
    LONG LockCount;
    // Rises when the owning thread enters again, so each entry needs its own leave before another
    // thread can get in.
    LONG RecursionCount;
    // Holds the owner's thread id, not a handle that could be waited on or closed.
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, CRITICAL_SECTION;

// Six fields of four bytes each. Callers provide this memory and kernel32 writes to it, so a
// smaller record would let it overwrite its neighbours; a 64-bit target stops here.
static_assert(sizeof(CRITICAL_SECTION) == 24, "the 32-bit critical section");

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

// Both views share eight bytes, low half first: a QuadPart of 0x100000002 reads as LowPart 2 and
// HighPart 1.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    long long QuadPart;
} LARGE_INTEGER;

extern "C" {
__declspec(dllimport) void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI EnterCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);
__declspec(dllimport) DWORD WINAPI GetCurrentThreadId(void);
// The returned handle stays open after the thread ends, until CloseHandle.
__declspec(dllimport) HANDLE WINAPI
    CreateThread(void* attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                 LPVOID parameter, DWORD flags, DWORD* thread_id);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE handle);
__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(LPCSTR name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
__declspec(dllimport) HMODULE WINAPI LoadLibraryA(LPCSTR name);
__declspec(dllimport) HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags);
__declspec(dllimport) BOOL WINAPI FreeLibrary(HMODULE module);
__declspec(dllimport) DWORD WINAPI GetModuleFileNameA(HMODULE module, char* name, DWORD size);
__declspec(dllimport) DWORD WINAPI GetLastError(void);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);
// old_protection must point at writable memory, or the call fails.
__declspec(dllimport) BOOL WINAPI
    VirtualProtect(void* address, SIZE_T size, DWORD protection, DWORD* old_protection);
__declspec(dllimport) void WINAPI GetSystemTimeAsFileTime(FILETIME* time);
__declspec(dllimport) DWORD WINAPI GetCurrentProcessId(void);
__declspec(dllimport) DWORD WINAPI GetTickCount(void);
__declspec(dllimport) BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
__declspec(dllimport) BOOL WINAPI IsProcessorFeaturePresent(DWORD feature);
__declspec(dllimport) HANDLE WINAPI GetCurrentProcess(void);
__declspec(dllimport) BOOL WINAPI TerminateProcess(HANDLE process, unsigned int code);
__declspec(dllimport) void* WINAPI
    AddVectoredExceptionHandler(ULONG first, LONG(WINAPI* handler)(void*));
}
