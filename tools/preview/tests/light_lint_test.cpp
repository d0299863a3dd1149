// --lint of a scene's light colours: outside 0..1 said as for material
// colours, and held against the shading, which takes them as they stand.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_lint.h"

namespace {

using namespace zoz7::preview;
using zoz7::test::bits;

class Light_Lint : public zoz7::test::Host_Test {};

// A complex sphere, diffuse only, under one light of this kind and colour
// from the viewer's side: its centre has N.L = 1.
std::string lit(std::string const& kind, std::string const& colour) {
    std::string const light =
        kind == "ambient"
            ? R"({"kind": "ambient", "color": )" + colour + "}"
            : R"({"kind": "directional", "direction": [0, 0, 1], "color": )" + colour + "}";
    return R"({"image": {"width": 3, "height": 1, "samples": 1}, "view": {"width": 3},
               "lights": [)" +
           light + R"(], "materials": {"m": {"material": "complex", "fields": {
                 "diffuse_color": [0.002, 0.001, 0.003], "ambient_color": [0.002, 0.001, 0.003],
                 "specular_color": [0, 0, 0]}}},
               "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "m"}]})";
}

TEST_F(Light_Lint, ColorsOutsideZeroToOneAreSaidUnderTheLight) {
    struct Case {
        std::string kind, colour;
        std::string finding;  // empty: none
    } const cases[] = {
        {"directional", "[1, 0.5, 0]", ""},
        {"ambient", "[0, 0, 0]", ""},
        {"directional", "[255, 128, 0]",
         "255, 128, 0 is outside 0..1, where 1 is full strength: it looks like a 0-255 scale, "
         "which on 0..1 is 1, 0.502, 0; shading multiplies every material's diffuse and "
         "specular terms by it as it stands, and only the result is clamped to 0..1"},
        {"ambient", "[2, 0.5, -1]",
         "2, 0.5, -1 is outside 0..1, where 1 is full strength; shading multiplies the ambient "
         "term of every material by it as it stands, and only the result is clamped to 0..1"},
        // Whole numbers, but one past 255: no byte scale.
        {"directional", "[256, 0, 0]",
         "256, 0, 0 is outside 0..1, where 1 is full strength; shading multiplies"},
    };
    for (Case const& c : cases) {
        std::vector<Scene_Finding> found;
        for (Scene_Finding const& f : lint_scene(parse_scene(lit(c.kind, c.colour), ".", "t"))) {
            if (f.where.rfind("lights", 0) == 0) found.push_back(f);
        }
        if (c.finding.empty()) {
            EXPECT_TRUE(found.empty()) << c.colour;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.colour;
        EXPECT_EQ(found[0].where, "lights[0].color");
        EXPECT_EQ(found[0].kind, zoz7::tools::Finding_Kind::color_outside);
        EXPECT_EQ(found[0].text.substr(0, c.finding.size()), c.finding);
    }
}

// What the finding says of the shading: the colour of 255 is no 1, it
// multiplies the material's colours 255 times over. With N.L = 1 (d = 1)
// the centre's result is the light's colour times diffuse_color (or, for
// an ambient light, ambient_color), in float, within 0..1 so unclamped.
TEST_F(Light_Lint, TheShadingTakesTheColorAsItStands) {
    for (char const* kind : {"directional", "ambient"}) {
        World const world(parse_scene(lit(kind, "[255, 128, 200]"), ".", "t"));
        Surface const s = world.surface(1.5, 0.5);
        ASSERT_TRUE(s.hit);
        OL_RGBA const c = world.shade(0, s);
        EXPECT_EQ(bits(c.r), bits(255.0f * 0.002f)) << kind;
        EXPECT_EQ(bits(c.g), bits(128.0f * 0.001f)) << kind;
        EXPECT_EQ(bits(c.b), bits(200.0f * 0.003f)) << kind;
    }
}

}  // namespace
