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

namespace zoz7::runtime {

// IMAGE_LOAD_CONFIG_DIRECTORY32 through the Control Flow Guard fields; the
// loader reads as many as Size says. Addresses and counts are pointers: the
// linker's counts are symbols, and only an address is a constant initializer.
struct Load_Config {
    DWORD size = 0;
    DWORD time_date_stamp = 0;
    WORD major_version = 0;
    WORD minor_version = 0;
    DWORD global_flags_clear = 0;
    DWORD global_flags_set = 0;
    DWORD critical_section_default_timeout = 0;
    DWORD de_commit_free_block_threshold = 0;
    DWORD de_commit_total_free_threshold = 0;
    void const* lock_prefix_table = nullptr;
    DWORD maximum_allocation_size = 0;
    DWORD virtual_memory_threshold = 0;
    DWORD process_heap_flags = 0;
    DWORD process_affinity_mask = 0;
    WORD csd_version = 0;
    WORD dependent_load_flags = 0;
    void const* edit_list = nullptr;
    void const* security_cookie = nullptr;
    void const* se_handler_table = nullptr;
    void const* se_handler_count = nullptr;
    void const* guard_cf_check_function_pointer = nullptr;
    void const* guard_cf_dispatch_function_pointer = nullptr;
    void const* guard_cf_function_table = nullptr;
    void const* guard_cf_function_count = nullptr;
    void const* guard_flags = nullptr;
    WORD code_integrity_flags = 0;
    WORD code_integrity_catalog = 0;
    DWORD code_integrity_catalog_offset = 0;
    DWORD code_integrity_reserved = 0;
    void const* guard_address_taken_iat_entry_table = nullptr;
    void const* guard_address_taken_iat_entry_count = nullptr;
    void const* guard_long_jump_target_table = nullptr;
    void const* guard_long_jump_target_count = nullptr;
};

static_assert(sizeof(Load_Config) == 0x78, "the 32-bit layout, through the long-jump targets");
static_assert(__builtin_offsetof(Load_Config, security_cookie) == 0x3C, "the 32-bit layout");
static_assert(__builtin_offsetof(Load_Config, guard_flags) == 0x58, "the 32-bit layout");

constexpr Load_Config load_config() {
    Load_Config config;
    config.size = sizeof(Load_Config);
    config.security_cookie = &__security_cookie;
    config.se_handler_table = __safe_se_handler_table;
    config.se_handler_count = __safe_se_handler_count;
    config.guard_cf_check_function_pointer = &__guard_check_icall_fptr;
    config.guard_cf_function_table = __guard_fids_table;
    config.guard_cf_function_count = __guard_fids_count;
    config.guard_flags = __guard_flags;
    config.guard_address_taken_iat_entry_table = __guard_iat_table;
    config.guard_address_taken_iat_entry_count = __guard_iat_count;
    config.guard_long_jump_target_table = __guard_longjmp_table;
    config.guard_long_jump_target_count = __guard_longjmp_count;
    return config;
}

}  // namespace zoz7::runtime

extern "C" {

extern zoz7::runtime::Load_Config const _load_config_used;
[[clang::require_constant_initialization]] __attribute__((used))
zoz7::runtime::Load_Config const _load_config_used = zoz7::runtime::load_config();

}  // extern "C"
