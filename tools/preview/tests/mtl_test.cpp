// MTL materials: read to the nearest float, faults named by line, and the
// round trip MTL -> scene -> MTL that keeps every value's bits.
#include "tools/preview/scene/mtl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/support.h"
#include "tools/preview/scene/mesh.h"
#include "tools/preview/scene/scene.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zoz7::test::bits;
using zoz7::test::bits3;
using namespace zoz7::preview;

std::string const scenes = ZOZ7_PREVIEW_SCENES;
std::string const models = ZOZ7_PREVIEW_MODELS;

std::string text_of(std::string const& path) {
    std::ostringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

void expect_same(Mtl_Material const& a, Mtl_Material const& b) {
    EXPECT_EQ(a.name, b.name);
    for (auto const colour : {&Mtl_Material::ambient, &Mtl_Material::diffuse,
                              &Mtl_Material::specular, &Mtl_Material::emission}) {
        if (a.*colour) {
            ASSERT_TRUE(b.*colour) << a.name;
            EXPECT_EQ(bits(*(a.*colour)), bits(*(b.*colour))) << a.name;
        }
    }
    for (auto const scalar : {&Mtl_Material::exponent, &Mtl_Material::opacity}) {
        if (a.*scalar) {
            ASSERT_TRUE(b.*scalar) << a.name;
            EXPECT_EQ(bits(*(a.*scalar)), bits(*(b.*scalar))) << a.name;
        }
    }
    for (auto const map :
         {&Mtl_Material::diffuse_map, &Mtl_Material::specular_map, &Mtl_Material::emission_map}) {
        Mtl_Map const &x = a.*map, &y = b.*map;
        EXPECT_EQ(x.file, y.file);
        EXPECT_EQ(bits(x.scale_u), bits(y.scale_u));
        EXPECT_EQ(bits(x.scale_v), bits(y.scale_v));
        EXPECT_EQ(bits(x.offset_u), bits(y.offset_u));
        EXPECT_EQ(bits(x.offset_v), bits(y.offset_v));
    }
}

TEST(Mtl, ValuesAreTheNearestFloats) {
    Mtl_File const mtl = parse_mtl(text_of(scenes + "/round_trip.mtl"), "round_trip.mtl");
    ASSERT_EQ(mtl.materials.size(), 2u);
    Mtl_Material const& m = mtl.materials[0];
    EXPECT_EQ(m.line, 2);
    EXPECT_EQ(bits(*m.diffuse), bits3(1e-45f, 0.30000001f, 0.7f));
    EXPECT_EQ(bits(m.diffuse->r), 0x00000001u);  // the least float above 0
    EXPECT_EQ(bits(*m.emission), (zoz7::test::Bits3{0u, 0x80000000u, 0u}));
    EXPECT_EQ(bits(*m.exponent), 0x7f7fffffu);
    // 1 - Tr in double, rounded once: 0.7f.
    EXPECT_EQ(bits(*m.opacity), bits(0.7f));
    EXPECT_EQ(m.diffuse_map.file, "picture.png");
    EXPECT_EQ(m.diffuse_map.scale_u, 0.1);
    EXPECT_EQ(m.diffuse_map.scale_v, 3.0);
    EXPECT_EQ(m.diffuse_map.offset_u, -0.25);
    EXPECT_EQ(m.diffuse_map.offset_v, 1e-7);
    EXPECT_EQ(m.specular_map.scale_u, 1.0);
    EXPECT_EQ(m.specular_map.offset_v, 0.0);
    EXPECT_EQ(m.emission_map.scale_v, 1.0);  // -s u alone leaves v at 1
    // One number is all three channels.
    EXPECT_EQ(bits(*mtl.materials[1].diffuse), bits3(0.5f, 0.5f, 0.5f));
    EXPECT_THAT(mtl.ignored, ElementsAre("illum", "map_Kd -clamp", "Ni"));
    EXPECT_EQ(*ignored_warning(mtl, "r.mtl"),
              "warning: r.mtl: ignored illum, map_Kd -clamp, Ni (no field of a complex_textured "
              "material holds it)");
}

TEST(Mtl, RoundTripKeepsEveryBit) {
    std::string const first = text_of(scenes + "/round_trip.mtl");
    Mtl_File const a = parse_mtl(first, "a.mtl");
    // The maps' files are in the scenes folder for the scene to open.
    std::string scene_text = import_mtl(a).dump();
    for (char const* map : {"picture.png", "specular.png", "glow.png"}) {
        std::string const from = std::string("\"") + map + "\"";
        scene_text.replace(scene_text.find(from), from.size(), "\"two_by_two.png\"");
    }
    std::string const back = export_mtl(parse_scene(scene_text, scenes, "s.json"));
    Mtl_File const b = parse_mtl(back, "b.mtl");
    ASSERT_EQ(b.materials.size(), a.materials.size());
    for (std::size_t k = 0; k < a.materials.size(); ++k) {
        Mtl_Material expected = a.materials[k];
        for (auto const map : {&Mtl_Material::diffuse_map, &Mtl_Material::specular_map,
                               &Mtl_Material::emission_map}) {
            if (!(expected.*map).file.empty()) (expected.*map).file = "two_by_two.png";
        }
        expect_same(expected, b.materials[k]);
    }
    EXPECT_TRUE(b.ignored.empty()) << back;
}

TEST(Mtl, ExportSaysWhatMtlCannotInComments) {
    Scene_Setup const s = parse_scene(R"({"materials": {
        "c": {"material": "complex_textured", "fields": {"texture_index": 1, "opacity": "nan"},
              "textures": {"texture": {"kind": "checker", "colors": [[1, 1, 1, 1], [0, 0, 0, 1]]},
                           "emission_texture": {"kind": "image", "path": "two_by_two.png"}}},
        "b": {"material": "basic_textured", "fields": {"diffuse_color": [1, 0, 0]}}}})",
                                      scenes, "s.json");
    std::string const mtl = export_mtl(s);
    // Every field MTL has, set or not; the others as the scene sets them,
    // a NaN by its bits.
    EXPECT_THAT(mtl, HasSubstr("newmtl c\n# zoz7: texture_index 1 (MTL has no statement for "
                               "it)\nKd 0 0 0\nKa 0.7 0.7 0.7\nKs 1 1 1\nKe 0 0 0\nNs 5\n"));
    EXPECT_THAT(mtl, HasSubstr("# zoz7: opacity bits:7fc00000 (MTL has no statement for it)\n"));
    EXPECT_THAT(mtl, HasSubstr("# zoz7: texture a checker texture (MTL has no statement"));
    EXPECT_THAT(mtl, HasSubstr("map_Ke two_by_two.png\n# zoz7: emission_texture does not "
                               "modulate (MTL has no statement for it)\n"));
    EXPECT_THAT(mtl, HasSubstr("newmtl b\n# zoz7: a basic_textured material\nKd 1 0 0\n"));

    Scene_Setup const spaced =
        parse_scene(R"({"materials": {"a b": {"material": "complex"}}})", scenes, "s.json");
    EXPECT_THROW(export_mtl(spaced), Description_Error);
}

TEST(Mtl, FaultsNameTheLine) {
    struct Case {
        std::string text, message;
    } const cases[] = {
        {"Kd 1 1 1\n", "m.mtl: line 1: Kd before any newmtl"},
        {"newmtl a\nnewmtl b\nnewmtl a\n", "m.mtl: line 3: material \"a\" again (first on line 1)"},
        {"newmtl\n", "line 1: newmtl names no material"},
        {"newmtl a\nKd 1 1\n", "m.mtl: line 2: Kd takes 1 or 3 numbers"},
        {"newmtl a\nKs 1 x 1\n", "line 2: \"x\" is not a number"},
        {"newmtl a\nNs inf\n", "line 2: expected a finite number, not inf"},
        {"newmtl a\nd 1e99\n", "line 2: expected a finite number, not 1e99"},
        {"newmtl a\nd\n", "line 2: d takes 1 number"},
        {"newmtl a\nmap_Kd -s 0 1 1 a.png\n", "line 2: map_Kd -s: expected a scale other than 0"},
        {"newmtl a\nmap_Ks\n", "line 2: map_Ks names no file"},
        {"newmtl \xff\n", "line 1: a name that is not UTF-8"},
        {"newmtl a\nmap_Ke \xc0.png\n", "line 2: a name that is not UTF-8"},
    };
    for (Case const& c : cases) {
        try {
            parse_mtl(c.text, "m.mtl");
            ADD_FAILURE() << c.text;
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST(Mtl, MeshGroupsTakeTheirMtlMaterials) {
    Scene_Setup const s =
        parse_scene(R"({"objects": [{"kind": "mesh", "file": "cube.obj"}]})", models, "s.json");
    auto const& mesh = *s.objects[0].mesh;
    ASSERT_THAT(mesh.groups, ElementsAre("painted", "lid"));
    Material_Setup const& lid = s.materials[mesh.group_materials[1]];
    EXPECT_EQ(lid.name, "lid");
    EXPECT_EQ(lid.info->name, "complex_textured");
    ASSERT_EQ(lid.textures.size(), 1u);
    Texture_Setup const& t = s.textures[lid.textures[0].second];
    EXPECT_EQ(t.path, "checker.png");
    EXPECT_EQ(t.scale_u, 2.0);
    EXPECT_TRUE(t.modulate);
    EXPECT_THAT(s.warnings, ElementsAre(HasSubstr("cube.mtl: ignored illum")));
    EXPECT_EQ(s.files.back(), models + "/checker.png");
    // "material" for every group the scene does not name takes the place of the MTL's.
    Scene_Setup const given = parse_scene(
        R"({"materials": {"m": {"material": "complex"}},
            "objects": [{"kind": "mesh", "file": "cube.obj", "material": "m"}]})",
        models, "s.json");
    EXPECT_EQ(given.materials.size(), 1u);
    EXPECT_TRUE(given.warnings.empty());
}

}  // namespace
