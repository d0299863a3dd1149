// Fuzz target: zoz7-preview's MTL reader, the scene materials made from
// what it read, and those written back as MTL and read again, which must
// give the same values.
#include "tools/preview/scene/mtl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(char const* what) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    zoz7::preview::Mtl_File mtl;
    try {
        mtl = zoz7::preview::parse_mtl(text, "fuzz.mtl");
    } catch (zoz7::preview::Description_Error const&) {
        return 0;  // refused with a message naming the line: a fine answer
    }
    // The maps name files that need not exist: without them the scene
    // reads its materials alone, and the values must come back.
    for (zoz7::preview::Mtl_Material& m : mtl.materials) {
        m.diffuse_map = m.specular_map = m.emission_map = {};
    }
    std::string back;
    try {
        zoz7::preview::Scene_Setup const scene =
            zoz7::preview::parse_scene(zoz7::preview::import_mtl(mtl).dump(), ".", "fuzz");
        back = zoz7::preview::export_mtl(scene);
    } catch (zoz7::preview::Description_Error const&) {
        // A value out of its field's range, or a name MTL cannot write.
        return 0;
    }
    zoz7::preview::Mtl_File again;
    try {
        again = zoz7::preview::parse_mtl(back, "back.mtl");
    } catch (zoz7::preview::Description_Error const&) {
        fail("the MTL written cannot be read back");
    }
    if (again.materials.size() != mtl.materials.size()) fail("materials lost on the way back");
    for (zoz7::preview::Mtl_Material const& a : mtl.materials) {
        // A scene's materials come in the order of their names.
        auto const found = std::find_if(again.materials.begin(), again.materials.end(),
                                        [&](auto const& m) { return m.name == a.name; });
        if (found == again.materials.end()) fail("a material lost on the way back");
        zoz7::preview::Mtl_Material const& b = *found;
        auto const same = [](float x, float y) {
            return zoz7::tools::bits_of(x) == zoz7::tools::bits_of(y);
        };
        if (a.diffuse && !(b.diffuse && same(a.diffuse->r, b.diffuse->r) &&
                           same(a.diffuse->g, b.diffuse->g) && same(a.diffuse->b, b.diffuse->b))) {
            fail("Kd changed on the way back");
        }
        if (a.exponent && !(b.exponent && same(*a.exponent, *b.exponent))) {
            fail("Ns changed on the way back");
        }
        if (a.opacity && !(b.opacity && same(*a.opacity, *b.opacity))) {
            fail("d changed on the way back");
        }
    }
    return 0;
}
