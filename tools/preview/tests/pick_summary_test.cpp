// The pick account's first line: what a pixel mostly is, for a designer,
// read from the very trace the exact account below it is made from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"

namespace {

using ::testing::StartsWith;
using namespace zoz7::preview;

class Pick_Summary : public zoz7::test::Host_Test {};

// One sphere facing the viewer straight on at the centre pixel (normal
// 0, 0, 1, the camera vector too), with these lights and material.
std::string one_sphere(std::string const& lights, std::string const& material) {
    return R"({"image": {"width": 3, "height": 1, "samples": 1}, "view": {"width": 3},
               "textures": {"checks": {"kind": "checker", "colors": [[1, 1, 1, 1], [0, 0, 0, 1]]}},
               "lights": [)" +
           lights + R"(], "materials": {"m": )" + material + R"(},
               "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 0.9, "material": "m"}]})";
}

TEST_F(Pick_Summary, SaysWhatThePixelMostlyIsAndWhichLightMakesItsHighlight) {
    std::string const front =
        R"({"kind": "directional", "color": [1, 1, 1], "direction": [0, 0, 1]})";
    std::string const side =
        R"({"kind": "directional", "color": [1, 1, 1], "direction": [1, 0, 1]})";
    std::string const ambient = R"({"kind": "ambient", "color": [0.5, 0.5, 0.5]})";
    struct Case {
        std::string lights, material, summary;
    } const cases[] = {
        // No lights: the lit sum is the emission alone.
        {"", R"({"material": "complex", "fields": {"emission_color": [1, 0.5, 0]}})",
         "mostly emission (100%); no highlight"},
        {ambient, R"({"material": "complex", "fields": {"ambient_color": [1, 1, 1]}})",
         "mostly ambient (100%); no highlight"},
        // Ambient 0.5 x 3, diffuse 0.5 x 1 (N.L) x 3, highlight 1 x 1^5 x 3:
        // 1.5, 1.5 and 3 of 6. The side light, 45 degrees off, adds
        // 0.5 x 0.7071 x 3 to the diffuse sum and 0.7071^5 x 3 (R.V = 0.7071)
        // to the highlight: 1.5, 2.5607 and 3.5303 of 7.591.
        {ambient + ", " + front,
         R"({"material": "complex", "fields": {"ambient_color": [1, 1, 1],
             "diffuse_color": [0.5, 0.5, 0.5], "specular_color": [1, 1, 1]}})",
         "mostly highlight (50%) from light 1 (directional), ambient 25%, diffuse 25%"},
        {ambient + ", " + side + ", " + front,
         R"({"material": "complex", "fields": {"ambient_color": [1, 1, 1],
             "diffuse_color": [0.5, 0.5, 0.5], "specular_color": [1, 1, 1]}})",
         "mostly highlight (47%) from light 2 (directional), diffuse 34%, ambient 20%"},
        // The base colour from a texture.
        {front, R"({"material": "basic_textured", "fields": {"diffuse_color": [1, 1, 1],
             "specular_color": [0, 0, 0]}, "textures": {"texture": "checks"}})",
         "mostly diffuse (100%); no highlight; its base colour from the texture \"checks\""},
        // Lit, but by nothing it gives back.
        {front, R"({"material": "complex", "fields": {"specular_color": [0, 0, 0]}})",
         "black: its lit sum is 0"},
        // Opacity 0: unlit, and nothing of it is seen.
        {front, R"({"material": "complex", "fields": {"opacity": 0}})",
         "unlit, so the shade result is the base colour as it stands; see-through (alpha 0): "
         "100% of it is what lies behind, mostly the background"},
    };
    for (Case const& c : cases) {
        World const world(parse_scene(one_sphere(c.lights, c.material), ".", "one sphere"));
        std::string const report = pick_report(world, 1, 0);
        // Under the heading, before the exact account.
        EXPECT_THAT(report, StartsWith("pixel 1, 0 of 3 x 1; its centre sample:\nin short: " +
                                       c.summary + "\n  surface          sphere 0"))
            << c.material;
    }
    // Off the sphere: the background.
    World const world(parse_scene(one_sphere(front, R"({"material": "complex"})"), ".", "bg"));
    EXPECT_THAT(pick_report(world, 0, 0),
                StartsWith("pixel 0, 0 of 3 x 1; its centre sample:\nin short: the background; "
                           "the centre sample hits nothing\n  surface          none"));
}

}  // namespace
