// The library exports its materials' constructors and operations and nothing
// else: read from the loaded module, the ELF dynamic symbol table here, the
// PE export directory on Windows.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <elf.h>
#include <link.h>
#endif

namespace {

using zoz7::test::library_address;
using zoz7::test::module_at;

// __cxa_demangle returns malloc'd memory, so the text is copied into the result before the free.
// If it fails, status is not 0 and the mangled name is returned unchanged; it then matches no
// expected interface and is reported as it stands.
std::string demangle(std::string const& mangled) {
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string result = status == 0 ? name : mangled;
    std::free(name);
    return result;
}

#if defined(_WIN32)

// Reads the export directory from the image as mapped in memory, so each RVA is simply added to
// the base, with no translation to file offsets.
std::vector<std::string> exported_names(zoz7::test::Module const& module) {
    auto const* base = static_cast<unsigned char const*>(module.base);
    auto const* dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    auto const* nt = reinterpret_cast<IMAGE_NT_HEADERS const*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY const& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // A module without exports has a zero entry here; the empty list then stops the test at its
    // ASSERT_FALSE.
    if (directory.VirtualAddress == 0) {
        return names;
    }
    auto const* exports =
        reinterpret_cast<IMAGE_EXPORT_DIRECTORY const*>(base + directory.VirtualAddress);
    EXPECT_STRCASEEQ(reinterpret_cast<char const*>(base + exports->Name), "zoz7.dll");
    // The loop below sees named exports only. An export by ordinal alone would make
    // NumberOfFunctions the larger count, so this check keeps one from going unnoticed.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "every export has a name";
    auto const* name_rvas = reinterpret_cast<DWORD const*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<char const*>(base + name_rvas[i]));
    }
    return names;
}

#else

// The defined symbols of the dynamic symbol table, read from the file the
// library was loaded from.
std::vector<std::string> exported_names(zoz7::test::Module const& module) {
    // The file is read rather than the mapped module because section headers need not be loaded
    // into memory. All offsets below are therefore file offsets from the start of image. A file
    // that does not open leaves image empty and fails the size check.
    std::ifstream file(module.path, std::ios::binary);
    std::vector<char> const image{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    std::vector<std::string> names;
    if (image.size() < sizeof(ElfW(Ehdr))) {
        ADD_FAILURE() << "cannot read " << module.path;
        return names;
    }
    auto const* header = reinterpret_cast<ElfW(Ehdr) const*>(image.data());
    auto const* sections = reinterpret_cast<ElfW(Shdr) const*>(image.data() + header->e_shoff);
    for (int s = 0; s < header->e_shnum; ++s) {
        if (sections[s].sh_type != SHT_DYNSYM) {
            continue;
        }
        // A symbol table's sh_link is the index of the section holding its strings; each st_name
        // is an offset into that section.
        char const* strings = image.data() + sections[sections[s].sh_link].sh_offset;
        auto const* symbols =
            reinterpret_cast<ElfW(Sym) const*>(image.data() + sections[s].sh_offset);
        std::size_t const count = sections[s].sh_size / sizeof(ElfW(Sym));
        // Entry 0 of an ELF symbol table is the reserved undefined symbol, so counting starts at
        // 1.
        for (std::size_t i = 1; i < count; ++i) {
            ElfW(Sym) const& symbol = symbols[i];
            // st_info and st_other have the same layout in both ELF classes, so the ELF64 macros
            // serve a 32-bit library too.
            int const binding = ELF64_ST_BIND(symbol.st_info);
            bool const exported =
                binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;
            // Undefined entries are what the library imports from others, not what it offers.
            if (symbol.st_shndx != SHN_UNDEF && exported &&
                ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT) {
                names.emplace_back(strings + symbol.st_name);
            }
        }
    }
    return names;
}

#endif

struct Material {
    char const* handle;
    char const* data;
};

// The three materials: handle and data class.
Material const materials[] = {
    {"OL_Basic_Textured_Material", "OL_Basic_Textured_Material_Data"},
    {"OL_Complex_Material", "OL_Complex_Material_Data"},
    {"OL_Complex_Textured_Material", "OL_Complex_Textured_Material_Data"},
};

// Spelled exactly as the demangler prints them, spaces and const included, since they are compared
// as whole strings. A return type does not appear, because the mangled name of an ordinary
// function does not carry it.
char const* const operations[] = {
    "copy() const",
    "type() const",
    "diffuse_texture() const",
    "shade(OL_Rendition const*, OL_Vector const*, OL_Point const*, OL_RGBA const*, "
    "OL_Parameter const*, int, OL_Vector const*) const",
};

TEST(Library_Exports, AreTheMaterialsConstructorsAndOperationsOnly) {
    zoz7::test::Module const module = module_at(library_address());
    std::vector<std::string> const names = exported_names(module);
    ASSERT_FALSE(names.empty()) << module.path;

    // How often each is exported; a constructor counts its complete-object
    // (C1) and base-object (C2) variants apart, and no other variant is
    // allowed. Applications construct complete objects, so C1 is required.
    std::map<std::string, int> operations_seen;
    std::map<std::string, int> complete_seen;
    std::map<std::string, int> base_seen;
    // Every expected name is entered with a count of 0. The keys decide below whether an export is
    // known, and a name that is never exported keeps its 0 and fails the final check.
    for (Material const& m : materials) {
        for (char const* cls : {m.handle, m.data}) {
            complete_seen[std::string(cls) + "::" + cls + "()"] = 0;
        }
        for (char const* operation : operations) {
            operations_seen[std::string(m.data) + "::" + operation] = 0;
        }
    }
    base_seen = complete_seen;

    // The complete object's constructor and the base object's, as the
    // Itanium ABI mangles them.
    auto const ends_with = [](std::string const& text, std::string_view end) {
        // The size is compared first: for a shorter text the unsigned subtraction would wrap and
        // compare would throw.
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::string listing;
    for (std::string const& mangled : names) {
        std::string const name = demangle(mangled);
        listing += "  " + mangled + "  " + name + "\n";
        // Both variants demangle to the same text, so only the mangled ending tells them apart:
        // _ZN19OL_Complex_MaterialC1Ev is the complete-object constructor of OL_Complex_Material,
        // with v for no parameters.
        if (complete_seen.count(name) != 0) {
            if (ends_with(mangled, "C1Ev")) {
                ++complete_seen[name];
            } else if (ends_with(mangled, "C2Ev")) {
                ++base_seen[name];
            } else {
                ADD_FAILURE() << "a constructor variant beyond C1 and C2: " << mangled;
            }
        } else if (operations_seen.count(name) != 0) {
            ++operations_seen[name];
        } else {
            ADD_FAILURE() << "exported, but not an interface: " << mangled << " (" << name << ")";
        }
    }
    // A count of 0 is a missing export and 2 a name listed twice. With the failure above for
    // unknown names, this holds the exports to exactly the expected set.
    for (auto const& [name, n] : operations_seen) {
        EXPECT_EQ(n, 1) << name;
    }
    for (auto const& [name, n] : complete_seen) {
        EXPECT_EQ(n, 1) << name << " (complete object)";
        EXPECT_LE(base_seen[name], 1) << name << " (base object)";
    }
    if (HasFailure()) {
        std::cout << module.path << " exports:\n" << listing;
    }
}

}  // namespace
