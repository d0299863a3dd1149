// Surfaces whose alpha is below 1 show what lies behind them: the
// compositing of the preview over the library's own shade results.
#include "tools/preview/render/see_through.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/support.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace zoz7::preview;

using Bytes = std::array<std::uint8_t, 4>;

class See_Through : public zoz7::test::Host_Test {};

// Unlit complex materials: each result is its emission colour with its
// opacity as alpha, so what a pixel holds is the compositing alone. The
// line through the centre pixel meets the outer sphere (front), the inner
// sphere, then the wall; the background is blue.
std::string layered(char const* outer, char const* inner, char const* wall) {
    auto material = [](char const* emission, char const* opacity) {
        return std::string(R"({"material": "complex", "fields": {"emission_color": )") + emission +
               R"(, "opacity": )" + opacity + "}}";
    };
    return std::string(R"({
      "image": {"width": 3, "height": 1, "samples": 1},
      "background": [0, 0, 1],
      "view": {"width": 3},
      "materials": {"outer": )") +
           material("[1, 0, 0]", outer) + R"(, "inner": )" + material("[0, 1, 0]", inner) +
           R"(, "wall": )" + material("[1, 1, 1]", wall) + R"(},
      "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 0.9, "material": "outer"},
                  {"kind": "sphere", "center": [0, 0, 0], "radius": 0.5, "material": "inner"},
                  {"kind": "plane", "point": [0, 0, -1], "normal": [0, 0, 1], "material": "wall"}]
    })";
}

TEST_F(See_Through, SurfacesAreLaidFrontToBackByTheirAlpha) {
    struct Case {
        char const *outer, *inner, *wall;
        Bytes centre;
    } const cases[] = {
        // Opaque in front: the outer sphere alone, as before see-through.
        {"1", "1", "1", {255, 0, 0, 255}},
        // Half of red, half of green: 127.5 rounds to 128.
        {"0.5", "1", "1", {128, 128, 0, 255}},
        // Red 0.5, green 0.25, the wall 0.25 of white.
        {"0.5", "0.5", "1", {191, 128, 64, 255}},  // 0.75, 0.5, 0.25 of 255
        // Nothing opaque: the blue background takes the last 0.125.
        {"0.5", "0.5", "0.5", {159, 96, 64, 255}},  // 0.625, 0.375, 0.25
        // Alpha 0 (and below, clamped) hides nothing.
        {"0", "-1", "1", {255, 255, 255, 255}},
    };
    for (Case const& c : cases) {
        World const world(parse_scene(layered(c.outer, c.inner, c.wall), ".", "layers"));
        EXPECT_EQ(world.pixel(1, 0), c.centre) << c.outer << " " << c.inner << " " << c.wall;
    }
}

TEST_F(See_Through, TheLineMeetsEachSphereAndPlaneOnceInOrder) {
    World const world(parse_scene(layered("0.5", "0.5", "0.5"), ".", "layers"));
    std::vector<std::size_t> objects;
    for (Surface s = world.surface(1.5, 0.5); s.hit; s = world.surface_behind(1.5, 0.5, s)) {
        objects.push_back(s.object);
    }
    EXPECT_EQ(objects, (std::vector<std::size_t>{0, 1, 2}));
    // Off the spheres, the wall alone.
    Surface const wall = world.surface(0.5, 0.5);
    EXPECT_EQ(wall.object, 2u);
    EXPECT_FALSE(world.surface_behind(0.5, 0.5, wall).hit);
}

// Two surfaces at the same place: the one first in the scene is in front,
// and the other is still seen through it.
TEST_F(See_Through, SurfacesAtOneDepthGoInTheSceneOrder) {
    World const world(parse_scene(R"({
      "image": {"width": 1, "height": 1, "samples": 1},
      "materials": {"a": {"material": "complex", "fields": {"emission_color": [1, 0, 0], "opacity": 0.5}},
                    "b": {"material": "complex", "fields": {"emission_color": [0, 1, 0]}}},
      "objects": [{"kind": "plane", "point": [0, 0, 0], "normal": [0, 0, 1], "material": "a"},
                  {"kind": "plane", "point": [0, 0, 0], "normal": [0, 0, 1], "material": "b"}]
    })",
                                  ".", "coplanar"));
    EXPECT_EQ(world.pixel(0, 0), (Bytes{128, 128, 0, 255}));
}

// A see-through mesh in front of a plane, and a see-through plane in
// front of a mesh: the mesh's nearest triangle is one more surface.
TEST_F(See_Through, MeshesShowThroughAndAreSeenThrough) {
    auto scene = [](char const* cube, char const* wall) {
        return std::string(R"({
          "image": {"width": 3, "height": 1, "samples": 1},
          "view": {"width": 6},
          "materials": {
            "cube": {"material": "complex", "fields": {"emission_color": [1, 0, 0], "opacity": )") +
               cube + R"(}},
            "wall": {"material": "complex", "fields": {"emission_color": [0, 0, 1], "opacity": )" +
               wall + R"(}}},
          "objects": [{"kind": "plane", "point": [0, 0, )" +
               (wall[0] == '1' ? "-3" : "3") + R"(], "normal": [0, 0, 1], "material": "wall"},
                      {"kind": "mesh", "file": "cube.obj", "material": "cube"}]
        })";
    };
    World const behind(parse_scene(scene("0.5", "1"), ZOZ7_PREVIEW_MODELS, "behind"));
    EXPECT_EQ(behind.pixel(1, 0), (Bytes{128, 0, 128, 255}));
    World const in_front(parse_scene(scene("1", "0.5"), ZOZ7_PREVIEW_MODELS, "in front"));
    EXPECT_EQ(in_front.pixel(1, 0), (Bytes{128, 0, 128, 255}));
}

TEST_F(See_Through, ThePickSaysWhatWasSeenThroughAndItsWeights) {
    World const world(parse_scene(layered("0.5", "0.5", "0.5"), ".", "layers"));
    std::string const report = pick_report(world, 1, 0);
    EXPECT_THAT(report, HasSubstr("  seen through     alpha 0.5, so what lies behind, front to "
                                  "back, gets the rest:\n"
                                  "    sphere 1, material \"inner\" at (0, 0, 0.5): shade (0, 1, "
                                  "0, 0.5), weight 0.25\n"
                                  "    plane 2, material \"wall\" at (0, 0, -1): shade (1, 1, 1, "
                                  "0.5), weight 0.125\n"
                                  "    the background: weight 0.125 (times its alpha)\n"
                                  "  over background  (0, 0, 1, 1)\n"));
    // An opaque surface's account is as it always was.
    World const opaque(parse_scene(layered("1", "0.5", "0.5"), ".", "opaque"));
    EXPECT_THAT(pick_report(opaque, 1, 0), Not(HasSubstr("seen through")));
}

}  // namespace
