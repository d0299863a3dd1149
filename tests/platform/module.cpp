/*
 * Takes an address inside the material library from the vtable pointer of a live object, and asks
 * the platform's loader which module holds a given address.
 */
#include "tests/platform/module.h"

#include <gtest/gtest.h>

#include "materials/basic_textured/material.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zoz7::test {

void const* library_address() {
    // The data constructor runs in the library and stores the library's vtable.
    OL_Basic_Textured_Material material;
    // The vtable pointer is the object's first word; the vtable itself outlives material.
    return material.data != nullptr ? *reinterpret_cast<void const* const*>(material.data)
                                    : nullptr;
}

#if defined(_WIN32)

Module module_at(void const* address) {
    HMODULE module = nullptr;
    // Takes no reference on the module, so no FreeLibrary is owed.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<char const*>(address), &module)) {
        ADD_FAILURE() << "no module holds " << address;
        return {nullptr, {}};
    }
    // The extra zeroed byte keeps even a truncated path terminated.
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return {module, path};
}

#else

Module module_at(void const* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        ADD_FAILURE() << "no shared object holds " << address;
        return {nullptr, {}};
    }
    // A std::string must not be built from a null pointer.
    return {info.dli_fbase, info.dli_fname != nullptr ? info.dli_fname : ""};
}

#endif

}  // namespace zoz7::test
