// zoz7-preview --lint over a scene: each finding under the key it is about,
// and what only a scene has held against its own render.
#include "tools/preview/scene/scene_lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/json_reader.h"
#include "tools/preview/render/world.h"

namespace {

using namespace zoz7::preview;
using zoz7::tools::json;

std::string const lint_scene_path = std::string(ZOZ7_PREVIEW_SCENES) + "/lint.json";

// The value at a scene key ("objects[6].material.fields.opacity"), made
// if it is not there.
json& value_at(json& root, std::string const& key) {
    json* at = &root;
    std::size_t from = 0;
    while (from <= key.size()) {
        std::size_t const dot = std::min(key.find('.', from), key.size());
        std::string part = key.substr(from, dot - from);
        std::size_t const bracket = part.find('[');
        if (bracket != std::string::npos) {
            std::size_t const index = std::stoul(part.substr(bracket + 1));
            at = &(*at)[part.substr(0, bracket)][index];
        } else {
            at = &(*at)[part];
        }
        from = dot + 1;
    }
    return *at;
}

std::vector<std::uint8_t> pixels(std::string const& text) {
    Scene_Setup const scene = parse_scene(text, ZOZ7_PREVIEW_SCENES, "lint.json");
    return World(scene).render(2).pixels;
}

TEST(Scene_Lint, EachFindingUnderItsKey) {
    std::vector<Scene_Finding> const found = lint_scene(read_scene(lint_scene_path));
    std::vector<std::string> keys;
    for (Scene_Finding const& f : found) keys.push_back(f.where);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "materials.bytes.fields.diffuse_color",
                        "materials.covered.fields.diffuse_color",
                        "materials.not_a_number.fields.specular_exponent",
                        "materials.outside.fields.diffuse_color",
                        "materials.outside.fields.opacity",
                        "materials.outside.fields.specular_exponent",
                        "materials.overflow.fields.specular_exponent",
                        "materials.spare",
                        "objects[6].material.fields.specular_color",
                        "objects[6].material.fields.diffuse_color",
                        "objects[6].material.fields.opacity",
                    }));
    // The scene's numbers reach the shading's findings as they read:
    // "NaN" as a NaN, 1e999 as infinity, 0-255 said so.
    auto kind_of = [&](std::string const& key) {
        for (Scene_Finding const& f : found) {
            if (f.where == key) return f.kind;
        }
        return std::optional<zoz7::tools::Finding_Kind>();
    };
    using K = zoz7::tools::Finding_Kind;
    EXPECT_EQ(kind_of("materials.not_a_number.fields.specular_exponent"), K::exponent_nan);
    EXPECT_EQ(kind_of("materials.overflow.fields.specular_exponent"), K::exponent_infinity);
    EXPECT_EQ(kind_of("materials.outside.fields.specular_exponent"), K::exponent_negative);
    EXPECT_EQ(kind_of("materials.outside.fields.opacity"), K::scalar_outside);
    EXPECT_EQ(kind_of("materials.bytes.fields.diffuse_color"), K::color_outside);
    EXPECT_NE(found[0].text.find("0-255 scale"), std::string::npos) << found[0].text;
    EXPECT_EQ(found[3].text.find("0-255 scale"), std::string::npos) << found[3].text;
}

// What the scene's own findings say shows nowhere does not: the picture
// with the value changed is the same, byte for byte; and where nothing is
// found (a texture that modulates), the change shows.
TEST(Scene_Lint, AChangeOfWhatShowsNowhereLeavesThePicture) {
    std::string const text = read_scene_text(lint_scene_path);
    std::vector<std::uint8_t> const before = pixels(text);
    for (Scene_Finding const& f : lint_scene(read_scene(lint_scene_path))) {
        if (f.kind) continue;
        SCOPED_TRACE(f.where + ": " + f.text);
        json scene = zoz7::tools::parse_json(text);
        json& value = value_at(scene, f.where);
        if (f.where.find(".fields.") == std::string::npos) {
            value["fields"]["diffuse_color"] = {0.1, 0.9, 0.4};  // a whole material
        } else if (f.where.find("opacity") != std::string::npos) {
            value = 0.25;
        } else {
            value = {0.1, 0.9, 0.4};
        }
        EXPECT_EQ(pixels(scene.dump()), before);
    }
    json scene = zoz7::tools::parse_json(text);
    value_at(scene, "materials.modulated.fields.diffuse_color") = {0.1, 0.9, 0.4};
    EXPECT_NE(pixels(scene.dump()), before);
}

TEST(Scene_Lint, MaterialKeys) {
    Scene_Setup const scene = read_scene(lint_scene_path);
    std::vector<std::string> keys;
    for (Material_Setup const& m : scene.materials) keys.push_back(material_key(m));
    EXPECT_EQ(keys.back(), "objects[6].material");
    EXPECT_EQ(keys.front(), "materials.bytes");
}

}  // namespace
