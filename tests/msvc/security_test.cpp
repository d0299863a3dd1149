// The /GS cookie at run time, of the test program and of the DLLs it loads.
// Where the cookie lives and that the entry point makes it before anything
// else are read from the images (tests/msvc/image_checks.cmake); this shows
// the cookie the loaded modules use is not the one they were linked with,
// and what a mismatch does.
#include "tests/msvc/security_test.h"

#include <stdio.h>
#include <windows.h>

#include "platform/windows/msvc/runtime/runtime.h"
#include "tests/msvc/checks.h"
#include "tests/msvc/loaded_image.h"

extern "C" {
extern ULONG_PTR __security_cookie;
void __fastcall __security_check_cookie(ULONG_PTR cookie);
}

namespace zoz7::msvc_test {
namespace {

constexpr ULONG_PTR linked_cookie = 0xBB40E64Eu;

// The cookie a loaded module's load configuration points at, or nullptr.
ULONG_PTR const* module_cookie(Loaded_Image const& image) {
    DWORD const security_cookie_field = 0x3C;
    if (image.load_config_size < security_cookie_field + 4) {
        return nullptr;
    }
    return read_at<ULONG_PTR const*>(image.load_config, security_cookie_field);
}

}  // namespace

void test_cookie() {
    for (char const* name : build_modules) {
        Loaded_Image const image = loaded_image(name);
        char const* const shown = image.shown;
        if (!check(image.base != 0, "cookie", "%s is not loaded", shown)) {
            continue;
        }
        ULONG_PTR const* const cookie = module_cookie(image);
        if (!check(cookie != nullptr, "cookie", "%s's load configuration has no cookie", shown)) {
            continue;
        }
        check(*cookie != linked_cookie, "cookie",
              "%s's cookie is still the value it was linked with", shown);
        if (name == nullptr) {
            check(cookie == &__security_cookie, "cookie",
                  "the test program's load configuration points elsewhere than its cookie");
        }
    }

    // The maker: never the linked value, and not the same from one moment to
    // the next (the performance counter moves between calls).
    ULONG_PTR const first = zoz7::runtime::fresh_security_cookie();
    bool changes = false;
    for (int i = 0; i < 1000; ++i) {
        ULONG_PTR const next = zoz7::runtime::fresh_security_cookie();
        check(next != linked_cookie, "cookie", "a fresh cookie is the linked value");
        changes = changes || next != first;
    }
    check(changes, "cookie", "1000 fresh cookies are all 0x%08lx",
          static_cast<unsigned long>(first));

    __security_check_cookie(__security_cookie);
    check(true, "cookie", "the right cookie passes the check");
}

void test_cookie_failure() {
    printf("checking a wrong cookie\n");
    fflush(stdout);
    try {
        __security_check_cookie(__security_cookie ^ 1u);
    } catch (...) {
        printf("caught\n");
    }
    printf("survived\n");
}

}  // namespace zoz7::msvc_test
