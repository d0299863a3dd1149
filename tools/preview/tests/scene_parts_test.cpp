// The stand-in host's scene lights and textures, as a renderer uses them.
#include "host/stand_in/scene_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "core/counted.h"
#include "tests/support/support.h"

namespace {

using zoz7::test::bits;
using zoz7::test::bits3;
using zoz7::test::bits4;

class Scene_Parts : public zoz7::test::Host_Test {
protected:
    OL_Point const origin{0.0f, 0.0f, 0.0f};
    stand_in::Scene scene;
};

TEST_F(Scene_Parts, AmbientAndDirectionalLightsGiveTheirSettingsEverywhere) {
    stand_in::Light_List lights;
    auto* ambient = lights.add(new stand_in::Fixed_Light(stand_in::ambient({0.25f, 0.5f, 1.0f})));
    auto* directional = lights.add(
        new stand_in::Fixed_Light(stand_in::directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.6f, 0.8f})));
    OL_Point const far{100.0f, -3.0f, 7.0f};
    for (OL_Point const* p : {&origin, &far, static_cast<OL_Point const*>(nullptr)}) {
        OL_Light_Sample const a = ambient->illuminate(scene.rendition(), nullptr, p, nullptr);
        EXPECT_EQ(bits(a.light_color), bits3(0.25f, 0.5f, 1.0f));
        EXPECT_EQ(bits(a.light_direction), bits3(0.0f, 0.0f, 0.0f));
        OL_Light_Sample const d = directional->illuminate(scene.rendition(), nullptr, p, nullptr);
        EXPECT_EQ(bits(d.light_color), bits3(1.0f, 0.5f, 0.25f));
        EXPECT_EQ(bits(d.light_direction), bits3(0.0f, 0.6f, 0.8f));  // as given, not renormalised
    }
}

TEST_F(Scene_Parts, PointLightPointsAtItselfAndFallsOffAsSet) {
    stand_in::Light_List lights;
    // At distance 2 straight up: direction (0, 0, 1), and with quadratic
    // attenuation 1 the colour over 4, exactly.
    auto* quadratic = lights.add(
        new stand_in::Point_Light({1.0f, 0.5f, 0.25f}, {0.0f, 0.0f, 2.0f}, 0.0, 0.0, 1.0));
    OL_Light_Sample const q = quadratic->illuminate(scene.rendition(), nullptr, &origin, nullptr);
    EXPECT_EQ(bits(q.light_color), bits3(0.25f, 0.125f, 0.0625f));
    EXPECT_EQ(bits(q.light_direction), bits3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(bits(q.reserved), bits(2.0f));

    // 3-4-5 triangle: distance 5, direction (0.6, 0.8, 0) rounded from
    // double; constant 1 + linear 1 × 5 divides by 6.
    auto* linear = lights.add(
        new stand_in::Point_Light({3.0f, 6.0f, 12.0f}, {4.0f, 6.0f, 1.0f}, 1.0, 1.0, 0.0));
    OL_Point const p{1.0f, 2.0f, 1.0f};
    OL_Light_Sample const l = linear->illuminate(scene.rendition(), nullptr, &p, nullptr);
    EXPECT_EQ(bits(l.light_color), bits3(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(bits(l.light_direction),
              bits3(static_cast<float>(3.0 / 5.0), static_cast<float>(4.0 / 5.0), 0.0f));
    EXPECT_EQ(bits(l.reserved), bits(5.0f));

    // A null point stands for the origin.
    OL_Light_Sample const n = quadratic->illuminate(scene.rendition(), nullptr, nullptr, nullptr);
    EXPECT_EQ(bits(n.light_color), bits(q.light_color));
}

TEST_F(Scene_Parts, PointLightAtThePointItselfAddsNothing) {
    stand_in::Light_List lights;
    auto* light = lights.add(new stand_in::Point_Light({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}));
    OL_Light_Sample const s = light->illuminate(scene.rendition(), nullptr, &origin, nullptr);
    // Black, so that the zero direction (which reads as ambient) adds 0.
    EXPECT_EQ(bits(s.light_color), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(s.light_direction), bits3(0.0f, 0.0f, 0.0f));
}

struct Checker_Case {
    float u, v;
    bool second;
};

TEST_F(Scene_Parts, CheckerAlternatesByCellAcrossBothCoordinates) {
    OL_RGBA const a{1.0f, 0.0f, 0.0f, 1.0f};
    OL_RGBA const b{0.0f, 0.0f, 1.0f, 0.5f};
    OL_Texture const t = stand_in::hold_texture(new stand_in::Checker_Texture(a, b, 2.0, 4.0));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Cells are 1/2 wide in u and 1/4 in v; negative cells count on.
    Checker_Case const cases[] = {
        {0.25f, 0.125f, false}, {0.75f, 0.125f, true},  {0.25f, 0.375f, true},
        {0.75f, 0.375f, false}, {-0.25f, 0.125f, true}, {-0.25f, -0.125f, false},
        {nan, 0.125f, false},
    };
    for (Checker_Case const& c : cases) {
        OL_Parameter const p{c.u, c.v};
        OL_RGBA const texel = t.data->lookup(&p, 1, nullptr, nullptr, scene.rendition());
        EXPECT_EQ(bits(texel), bits(c.second ? b : a)) << c.u << ", " << c.v;
    }
    // No element: what u = v = 0 gives.
    EXPECT_EQ(bits(t.data->lookup(nullptr, 0, nullptr, nullptr, scene.rendition())), bits(a));
    OL_Parameter const inside{0.75f, 0.125f};
    EXPECT_EQ(bits(t.data->lookup(&inside, 0, nullptr, nullptr, scene.rendition())), bits(a));
}

class Image_Texture_Test : public Scene_Parts {
protected:
    // Top row red, green; bottom row blue, white with alpha 51 (0.2).
    OL_Texture const texture = stand_in::hold_texture(new stand_in::Image_Texture(
        2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 51}, true, false));

    OL_RGBA at(float u, float v) {
        OL_Parameter const p{u, v};
        return texture.data->lookup(&p, 1, nullptr, nullptr, scene.rendition());
    }
};

TEST_F(Image_Texture_Test, PixelCentresGiveThePixelsAndTheImageRepeats) {
    // Pixel centres are at u, v = 0.25 and 0.75; v = 0.75 is the top row.
    EXPECT_EQ(bits(at(0.25f, 0.75f)), bits4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(bits(at(0.75f, 0.75f)), bits4(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(bits(at(0.25f, 0.25f)), bits4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(bits(at(0.75f, 0.25f)), bits4(1.0f, 1.0f, 1.0f, static_cast<float>(51 / 255.0)));
    EXPECT_EQ(bits(at(1.25f, -0.25f)), bits(at(0.25f, 0.75f)));
    EXPECT_EQ(bits(at(-1.25f, 2.25f)), bits(at(0.75f, 0.25f)));
    EXPECT_TRUE(texture.data->blend);
    EXPECT_FALSE(texture.data->modulate);
}

TEST_F(Image_Texture_Test, BetweenCentresTheNeighboursMixLinearly) {
    // Half way along the top row: red and green, half each.
    EXPECT_EQ(bits(at(0.5f, 0.75f)), bits4(0.5f, 0.5f, 0.0f, 1.0f));
    // The middle of the image: the mean of all four, alpha (3 + 0.2) / 4.
    EXPECT_EQ(bits(at(0.5f, 0.5f)),
              bits4(0.5f, 0.5f, 0.5f, static_cast<float>((3.0 + 51 / 255.0) / 4.0)));
    // Across the right edge the left column follows: u = 1 mixes green and red.
    EXPECT_EQ(bits(at(1.0f, 0.75f)), bits4(0.5f, 0.5f, 0.0f, 1.0f));
}

TEST_F(Image_Texture_Test, ScaleAndOffsetPlaceTheImageBeforeTheLookup) {
    // The same pixels, scaled by (2, -1) and then offset by (0.5, 0.25): each
    // lookup gives what the plain texture gives at (2u + 0.5, 0.25 - v).
    OL_Texture const placed = stand_in::hold_texture([] {
        auto* t = new stand_in::Image_Texture(
            2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 51}, true, false);
        t->scale_u = 2.0;
        t->scale_v = -1.0;
        t->offset_u = 0.5;
        t->offset_v = 0.25;
        return t;
    }());
    struct Case {
        float u, v;    // looked up
        float pu, pv;  // where the plain texture gives the same
    };
    Case const cases[] = {
        {0.125f, 0.25f, 0.75f, 0.0f},
        {0.375f, -0.625f, 1.25f, 0.875f},
        {1.0625f, 0.8125f, 2.625f, -0.5625f},
        {-0.125f, -0.5f, 0.25f, 0.75f},  // the red pixel's centre
    };
    for (Case const& c : cases) {
        OL_Parameter const p{c.u, c.v};
        EXPECT_EQ(bits(placed.data->lookup(&p, 1, nullptr, nullptr, scene.rendition())),
                  bits(at(c.pu, c.pv)))
            << c.u << ", " << c.v;
    }
    EXPECT_EQ(bits(at(0.25f, 0.75f)), bits4(1.0f, 0.0f, 0.0f, 1.0f));
    // No coordinates: what (0, 0) gives once placed, the plain texture's (0.5, 0.25).
    EXPECT_EQ(bits(placed.data->lookup(nullptr, 0, nullptr, nullptr, scene.rendition())),
              bits(at(0.5f, 0.25f)));
}

TEST_F(Scene_Parts, HeldConstantTextureGivesItsTexelWithItsFlags) {
    OL_Texture const t =
        stand_in::hold_texture(new stand_in::Fixed_Texture({0.1f, 0.2f, 0.3f, 0.4f}, false, true));
    OL_Parameter const p{5.0f, -5.0f};
    EXPECT_EQ(bits(t.data->lookup(&p, 1, nullptr, nullptr, scene.rendition())),
              bits4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FALSE(t.data->blend);
    EXPECT_TRUE(t.data->modulate);
    EXPECT_EQ(t.data->reference_count, 1);
}

TEST_F(Scene_Parts, MismatchedImageIsRefusedAndLeavesNothing) {
    // The memory goes back to the host allocator as the constructor throws.
    EXPECT_THROW(
        static_cast<void>(new stand_in::Image_Texture(2, 2, std::vector<std::uint8_t>(15))),
        std::invalid_argument);
    EXPECT_THROW(static_cast<void>(new stand_in::Image_Texture(0, 1, std::vector<std::uint8_t>())),
                 std::invalid_argument);
    EXPECT_THROW(static_cast<void>(new stand_in::Image_Texture(
                     1, 1, std::shared_ptr<std::vector<std::uint8_t> const>())),
                 std::invalid_argument);
}

TEST_F(Scene_Parts, ImageTexturesShareTheirPixelsInPlace) {
    auto const pixels = std::make_shared<std::vector<std::uint8_t> const>(
        std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 51});
    OL_Texture const blended =
        stand_in::hold_texture(new stand_in::Image_Texture(2, 1, pixels, true, false));
    OL_Texture const plain = stand_in::hold_texture(new stand_in::Image_Texture(2, 1, pixels));
    auto const& a = dynamic_cast<stand_in::Image_Texture const&>(*blended.data);
    auto const& b = dynamic_cast<stand_in::Image_Texture const&>(*plain.data);
    EXPECT_EQ(a.bytes(), pixels->data());
    EXPECT_EQ(b.bytes(), pixels->data());
    EXPECT_EQ(pixels.use_count(), 3);
    EXPECT_TRUE(a.blend);
    EXPECT_FALSE(b.blend);
    EXPECT_EQ(bits(a.pixel(1, 0)), bits4(0.0f, 0.0f, 1.0f, static_cast<float>(51 / 255.0)));
}

TEST_F(Scene_Parts, AllocationFailuresSurfaceAsBadAlloc) {
    // OL_Object's allocator gives null: the new-expression yields null and
    // holding it throws rather than passing a null texture on.
    stand_in::fail_allocation(1);
    EXPECT_THROW(stand_in::hold_texture(new stand_in::Fixed_Texture({0, 0, 0, 0})), std::bad_alloc);
    stand_in::fail_allocation(1);
    stand_in::Light_List lights;
    EXPECT_THROW(lights.add(new stand_in::Fixed_Light(stand_in::ambient({1, 1, 1}))),
                 std::bad_alloc);
}

TEST_F(Scene_Parts, FailingHandleConstructorDeletesTheNewTexture) {
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(stand_in::hold_texture(new stand_in::Fixed_Texture({0, 0, 0, 0})),
                 stand_in::Host_Fault);
    // The fixture's destructor checks that it did not outlive the throw.
}

}  // namespace
