// Finding the material library's module in the running process.
#pragma once

#include <string>

namespace zoz7::test {

// An address inside the material library: the vtable of its first data class.
void const* library_address();

// The module loaded at that address: its base and the path it was loaded from.
struct Module {
    void const* base;
    std::string path;
};
Module module_at(void const* address);

}  // namespace zoz7::test
