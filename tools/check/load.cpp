// zoz7.dll as the check finds it: its imports, each resolved against the
// modules of this process before the DLL is loaded, so that one the host
// lacks is named; its exports, against the interface; the handle
// constructors it exports, called as the host's code calls them.
#include <stdio.h>
#include <string.h>

#include "tools/check/check.h"

namespace zoz7::check {
namespace {

// The three materials' constructors and operations, in this ABI's names;
// the first of each material's is its handle constructor.
#if defined(__MINGW32__)
char const* const interface_exports[] = {
    "_ZN26OL_Basic_Textured_MaterialC1Ev",
    "_ZN26OL_Basic_Textured_MaterialC2Ev",
    "_ZN31OL_Basic_Textured_Material_DataC1Ev",
    "_ZN31OL_Basic_Textured_Material_DataC2Ev",
    "_ZNK31OL_Basic_Textured_Material_Data4copyEv",
    "_ZNK31OL_Basic_Textured_Material_Data4typeEv",
    "_ZNK31OL_Basic_Textured_Material_Data15diffuse_textureEv",
    "_ZNK31OL_Basic_Textured_Material_Data5shadeEPK12OL_RenditionPK9OL_VectorPK8OL_PointPK7OL_"
    "RGBAPK12OL_ParameteriS5_",
    "_ZN19OL_Complex_MaterialC1Ev",
    "_ZN19OL_Complex_MaterialC2Ev",
    "_ZN24OL_Complex_Material_DataC1Ev",
    "_ZN24OL_Complex_Material_DataC2Ev",
    "_ZNK24OL_Complex_Material_Data4copyEv",
    "_ZNK24OL_Complex_Material_Data4typeEv",
    "_ZNK24OL_Complex_Material_Data15diffuse_textureEv",
    "_ZNK24OL_Complex_Material_Data5shadeEPK12OL_RenditionPK9OL_VectorPK8OL_PointPK7OL_"
    "RGBAPK12OL_ParameteriS5_",
    "_ZN28OL_Complex_Textured_MaterialC1Ev",
    "_ZN28OL_Complex_Textured_MaterialC2Ev",
    "_ZN33OL_Complex_Textured_Material_DataC1Ev",
    "_ZN33OL_Complex_Textured_Material_DataC2Ev",
    "_ZNK33OL_Complex_Textured_Material_Data4copyEv",
    "_ZNK33OL_Complex_Textured_Material_Data4typeEv",
    "_ZNK33OL_Complex_Textured_Material_Data15diffuse_textureEv",
    "_ZNK33OL_Complex_Textured_Material_Data5shadeEPK12OL_RenditionPK9OL_VectorPK8OL_PointPK7OL_"
    "RGBAPK12OL_ParameteriS5_",
};
constexpr int exports_per_material = 8;
#else
#define ZOZ7_MSVC_EXPORTS(M)                                                   \
    "??0OL_" M "_Material@@QAE@XZ", "??0OL_" M "_Material_Data@@QAE@XZ",       \
        "?copy@OL_" M "_Material_Data@@UBEPAVOL_Counted@@XZ",                  \
        "?type@OL_" M "_Material_Data@@UBE?AW4OL_Shader_Type@@XZ",             \
        "?diffuse_texture@OL_" M "_Material_Data@@UBE?AVOL_Texture@@XZ",       \
        "?shade@OL_" M                                                         \
        "_Material_Data@@UBE?AUOL_RGBA@@PBUOL_Rendition@@PBUOL_Vector@@PBUOL_" \
        "Point@@PBU2@PBUOL_Parameter@@H1@Z"
char const* const interface_exports[] = {
    ZOZ7_MSVC_EXPORTS("Basic_Textured"),
    ZOZ7_MSVC_EXPORTS("Complex"),
    ZOZ7_MSVC_EXPORTS("Complex_Textured"),
};
#undef ZOZ7_MSVC_EXPORTS
constexpr int exports_per_material = 6;
#endif
constexpr int interface_count = sizeof interface_exports / sizeof interface_exports[0];

HMODULE library = nullptr;

// A handle constructor is a member function, called with the handle as
// this. A pointer to a member function of a class with neither bases nor
// virtual functions holds its code address first (and, in the GNU ABI, an
// adjustment of this, 0 here), and a call through it passes this as the
// constructor's callers do.
struct Handle_Storage {
    alignas(OL_Material) unsigned char bytes[sizeof(OL_Material)];
};
using Constructor = void (Handle_Storage::*)();
Constructor constructors[3] = {};

Constructor constructor_at(FARPROC address) {
    Constructor c = nullptr;
    unsigned char representation[sizeof c] = {};
    memcpy(representation, &address, sizeof address);
    memcpy(&c, representation, sizeof c);
    return c;
}

template <class T>
T const* at(void const* base, DWORD offset) {
    return reinterpret_cast<T const*>(static_cast<unsigned char const*>(base) + offset);
}

// The 32-bit optional header's data directory n (0 exports, 1 imports).
DWORD directory(void const* image, int n) {
    DWORD const nt = *at<DWORD>(image, 0x3c);
    return *at<DWORD>(image, nt + 4 + 20 + 96 + 8 * static_cast<DWORD>(n));
}

// Every import by name, resolved in this process; the unresolved named in
// missing.
void resolve_imports(void const* image, long& resolved, long& unresolved, Text& missing) {
    DWORD const imports = directory(image, 1);
    if (imports == 0) {
        return;
    }
    // Each descriptor: names, time stamp, forwarder chain, dll name, slots.
    for (DWORD const* d = at<DWORD>(image, imports); d[3] != 0; d += 5) {
        char const* const dll = at<char>(image, d[3]);
        HMODULE module = GetModuleHandleA(dll);
        bool const loaded_here = module == nullptr;
        if (loaded_here) {
            module = LoadLibraryA(dll);
        }
        for (DWORD const* name = at<DWORD>(image, d[0] != 0 ? d[0] : d[4]); *name != 0; ++name) {
            if ((*name & 0x80000000u) != 0) {
                continue;  // by ordinal: no name to look for
            }
            char const* const symbol = at<char>(image, *name + 2);  // past the hint
            if (module != nullptr && GetProcAddress(module, symbol) != nullptr) {
                ++resolved;
            } else if (unresolved++ < 4) {
                missing << (unresolved > 1 ? ", " : "") << dll << "!" << symbol;
            }
        }
        if (loaded_here && module != nullptr) {
            FreeLibrary(module);
        }
    }
}

bool is_interface(char const* name) {
    for (char const* e : interface_exports) {
        if (strcmp(e, name) == 0) {
            return true;
        }
    }
    return false;
}

void check_exports(Report& report) {
    Text detail;
    long found = 0;
    long others = 0;
    DWORD const exports = directory(library, 0);
    if (exports != 0) {
        // The export directory: the names' count at 24, their addresses at 32.
        DWORD const names = *at<DWORD>(library, exports + 24);
        DWORD const* name_rvas = at<DWORD>(library, *at<DWORD>(library, exports + 32));
        for (DWORD i = 0; i < names; ++i) {
            char const* const name = at<char>(library, name_rvas[i]);
            if (is_interface(name)) {
                ++found;
            } else if (others++ < 3) {
                detail << (others > 1 ? ", " : "") << "exports " << name;
            }
        }
    }
    for (char const* e : interface_exports) {
        if (GetProcAddress(library, e) == nullptr) {
            detail << (detail.empty() ? "" : ", ") << "lacks " << e;
        }
    }
    Text pass;
    pass << found << " names, the materials' constructors and operations";
    report.check(found == interface_count && others == 0, "load: zoz7.dll exports the interface",
                 detail.empty() ? pass : detail);
}

}  // namespace

bool load_library(Report& report, char const* path) {
    // Mapped as an image without its imports resolved, to read them.
    constexpr DWORD as_image_resource = 0x20;
    HMODULE const image = LoadLibraryExA(path, nullptr, as_image_resource);
    Text detail;
    if (image != nullptr) {
        // The handle of a module mapped as a resource carries a tag in its
        // low bits.
        void const* const base =
            reinterpret_cast<void const*>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR{3});
        long resolved = 0;
        long unresolved = 0;
        Text missing;
        resolve_imports(base, resolved, unresolved, missing);
        FreeLibrary(image);
        if (unresolved > 0) {
            detail << unresolved << " of " << (resolved + unresolved)
                   << " imports do not resolve in this process: " << missing.c_str();
        } else {
            detail << resolved << " imports, each resolved";
        }
        report.check(unresolved == 0, "load: every import of zoz7.dll resolves", detail);
    } else {
        detail << "cannot read " << path << " (error " << static_cast<unsigned long>(GetLastError())
               << ")";
        return report.check(false, "load: every import of zoz7.dll resolves", detail);
    }

    library = LoadLibraryA(path);
    Text loaded;
    if (library == nullptr) {
        loaded << "LoadLibrary failed with error " << static_cast<unsigned long>(GetLastError());
    } else {
        loaded << "beside " << (GetModuleHandleA("ruvoz7.dll") != nullptr ? "ruvoz7.dll" : "?");
    }
    if (!report.check(library != nullptr, "load: zoz7.dll loads", loaded)) {
        return false;
    }
    check_exports(report);
    for (int m = 0; m < 3; ++m) {
        FARPROC const f = GetProcAddress(library, interface_exports[m * exports_per_material]);
        constructors[m] = f == nullptr ? nullptr : constructor_at(f);
    }
    return constructors[0] != nullptr && constructors[1] != nullptr && constructors[2] != nullptr;
}

void unload_library(Report& report) {
    if (library == nullptr) {
        return;
    }
    BOOL const freed = FreeLibrary(library);
    library = nullptr;
    Text detail;
    bool const gone = GetModuleHandleA("zoz7.dll") == nullptr;
    if (!freed) {
        detail << "FreeLibrary failed";
    } else if (!gone) {
        detail << "still loaded after FreeLibrary";
    }
    report.check(freed && gone, "load: zoz7.dll unloads", detail);
}

OL_Material make_material(int material) {
    // The handle's storage, as the host's code has it before the
    // constructor runs; the constructor's base part is the host's
    // OL_Material().
    Handle_Storage storage;
    memset(storage.bytes, 0, sizeof storage.bytes);
    (storage.*constructors[material])();
    OL_Material handle;
    zoz7::release(handle);
    memcpy(&handle.data, storage.bytes, sizeof handle.data);  // the reference moves to the handle
    return handle;
}

OL_Shader_Type type_code(int material) {
    OL_Shader_Type const codes[3] = {OL_Shader_Type::basic_textured, OL_Shader_Type::complex,
                                     OL_Shader_Type::complex_textured};
    return codes[material];
}

}  // namespace zoz7::check
