// The module's load configuration, which the 32-bit loader reads before it
// lets the module's code run: the table of the exception handlers it may
// call (SafeSEH: without it the image is marked NO_SEH and the dispatcher
// refuses every handler of its frames), the /GS cookie it makes random, and
// Control Flow Guard's tables and check. The linker fills the tables and
// finds the structure by its name.
#include <windows.h>

extern "C" {

// Defined by lld-link: their addresses are the tables and counts it made
// (0 where a table is empty or Control Flow Guard is off).
extern ULONG_PTR __security_cookie;
extern void const* const __safe_se_handler_table[];
extern char const __safe_se_handler_count[];
extern char const __guard_fids_table[];
extern char const __guard_fids_count[];
extern char const __guard_flags[];
extern char const __guard_iat_table[];
extern char const __guard_iat_count[];
extern char const __guard_longjmp_table[];
extern char const __guard_longjmp_count[];

using Guard_Check = void(__fastcall*)(ULONG_PTR target);

// Control Flow Guard's check before an indirect call, target in ecx: the
// loader of a system that enforces the guard puts its own in the pointer;
// elsewhere every target passes. The call site goes on to call through ecx,
// so the check keeps every register.
__attribute__((naked)) void __fastcall guard_check_icall_nop(ULONG_PTR) { __asm__("ret"); }

extern Guard_Check const __guard_check_icall_fptr;
#pragma section(".00cfg", read)
__declspec(allocate(".00cfg")) Guard_Check const __guard_check_icall_fptr = guard_check_icall_nop;

}  // extern "C"

namespace zoz7_runtime {

// IMAGE_LOAD_CONFIG_DIRECTORY32 through the Control Flow Guard fields; the
// loader reads as many as Size says. Addresses and counts are pointers: the
// linker's counts are symbols, and only an address is a constant initializer.
struct Load_Config {
    DWORD size;
    DWORD time_date_stamp;
    WORD major_version;
    WORD minor_version;
    DWORD global_flags_clear;
    DWORD global_flags_set;
    DWORD critical_section_default_timeout;
    DWORD de_commit_free_block_threshold;
    DWORD de_commit_total_free_threshold;
    void const* lock_prefix_table;
    DWORD maximum_allocation_size;
    DWORD virtual_memory_threshold;
    DWORD process_heap_flags;
    DWORD process_affinity_mask;
    WORD csd_version;
    WORD dependent_load_flags;
    void const* edit_list;
    void const* security_cookie;
    void const* se_handler_table;
    void const* se_handler_count;
    void const* guard_cf_check_function_pointer;
    void const* guard_cf_dispatch_function_pointer;
    void const* guard_cf_function_table;
    void const* guard_cf_function_count;
    void const* guard_flags;
    WORD code_integrity_flags;
    WORD code_integrity_catalog;
    DWORD code_integrity_catalog_offset;
    DWORD code_integrity_reserved;
    void const* guard_address_taken_iat_entry_table;
    void const* guard_address_taken_iat_entry_count;
    void const* guard_long_jump_target_table;
    void const* guard_long_jump_target_count;
};

static_assert(sizeof(Load_Config) == 0x78, "the 32-bit layout, through the long-jump targets");
static_assert(__builtin_offsetof(Load_Config, security_cookie) == 0x3C, "the 32-bit layout");
static_assert(__builtin_offsetof(Load_Config, guard_flags) == 0x58, "the 32-bit layout");

}  // namespace zoz7_runtime

extern "C" {

extern zoz7_runtime::Load_Config const _load_config_used;
[[clang::require_constant_initialization]] __attribute__((used))
zoz7_runtime::Load_Config const _load_config_used = {sizeof(zoz7_runtime::Load_Config),
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     nullptr,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     nullptr,
                                                     &__security_cookie,
                                                     __safe_se_handler_table,
                                                     __safe_se_handler_count,
                                                     &__guard_check_icall_fptr,
                                                     nullptr,
                                                     __guard_fids_table,
                                                     __guard_fids_count,
                                                     __guard_flags,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     __guard_iat_table,
                                                     __guard_iat_count,
                                                     __guard_longjmp_table,
                                                     __guard_longjmp_count};

}  // extern "C"
