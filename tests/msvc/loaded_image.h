// The headers of the build's loaded modules, as far as the run-time checks
// of what Windows enforces read them (PE32, relocated by the loader).
#pragma once

#include <windows.h>

namespace zoz7::msvc_test {

template <class T>
T read_at(ULONG_PTR address, DWORD offset) {
    return *reinterpret_cast<T const*>(address + offset);
}

struct Loaded_Image {
    char const* shown;       // its name in messages
    ULONG_PTR base;          // 0: not loaded
    ULONG_PTR size;          // SizeOfImage
    WORD characteristics;    // DllCharacteristics
    ULONG_PTR load_config;   // its address, 0 if none
    DWORD load_config_size;  // its Size field
};

// The test program, the library and the host.
inline char const* const build_modules[3] = {nullptr, "zoz7.dll", "ruvoz7.dll"};

inline Loaded_Image loaded_image(char const* name) {
    Loaded_Image image{name != nullptr ? name : "the test program", 0, 0, 0, 0, 0};
    image.base = reinterpret_cast<ULONG_PTR>(GetModuleHandleA(name));
    if (image.base == 0) {
        return image;
    }
    // The optional header follows the signature and the file header; the
    // load configuration is its data directory's entry 10.
    ULONG_PTR const optional = image.base + read_at<DWORD>(image.base, 0x3C) + 4 + 20;
    image.size = read_at<DWORD>(optional, 56);
    image.characteristics = read_at<WORD>(optional, 70);
    DWORD const load_config_rva = read_at<DWORD>(optional, 96 + 10 * 8);
    if (load_config_rva != 0) {
        image.load_config = image.base + load_config_rva;
        image.load_config_size = read_at<DWORD>(image.load_config, 0);
    }
    return image;
}

}  // namespace zoz7::msvc_test
