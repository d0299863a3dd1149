// Complex textured shading, with every expected value worked out from the
// shading rules and compared bit for bit.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

#include "core/trace.h"
#include "materials/complex_textured/material.h"
#include "tests/support/shading.h"

namespace {

using stand_in::ambient;
using stand_in::directional;
using Kind = stand_in::Call::Kind;
using zoz7::Stage;
using zoz7::test::big;
using zoz7::test::bits;
using zoz7::test::bits4;
using zoz7::test::inf;
using zoz7::test::m0;
using zoz7::test::nan;
using zoz7::test::small;

using Data = OL_Complex_Textured_Material_Data;
using Fixture = zoz7::test::Shading_Test<OL_Complex_Textured_Material, Data>;

class Complex_Textured_Shade : public Fixture {
protected:
    OL_Vector up{0.0f, 0.0f, 1.0f};
    OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
    OL_RGBA const white{1.0f, 1.0f, 1.0f, 1.0f};
    OL_Parameter parameters[3]{{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}};
};

// ---- Unlit samples ---------------------------------------------------------------

TEST_F(Complex_Textured_Shade, WithoutNormalGivesTheClampedBaseColour) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    data().emission_color = {0.5f, 0.5f, 0.5f};  // reaches no unlit sample

    // Our own colour, alpha the default opacity 1.
    data().diffuse_color = {0.25f, 1.5f, -0.5f};
    EXPECT_EQ(bits(shade(nullptr)), bits4(0.25f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.calls.empty()) << "an unlit sample queries no camera and calls no light";

    // The colour argument, all four channels: the opacity plays no part.
    data().opacity = 0.0f;
    OL_RGBA const color{2.0f, 0.5f, nan, 0.5f};
    EXPECT_EQ(bits(shade(nullptr, &color)), bits4(1.0f, 0.5f, 0.0f, 0.5f));
}

TEST_F(Complex_Textured_Shade, OpacityNotAboveZeroLeavesTheSampleUnlit) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    data().emission_color = {0.5f, 0.5f, 0.5f};
    data().diffuse_color = {0.25f, 0.5f, 0.75f};
    struct Case {
        float opacity;
        float result_alpha;  // the clamp keeps -0.0
    };
    for (Case c :
         {Case{0.0f, 0.0f}, Case{m0, m0}, Case{-0.5f, 0.0f}, Case{nan, 0.0f}, Case{-inf, 0.0f}}) {
        data().opacity = c.opacity;
        EXPECT_EQ(bits(shade(&up)), bits4(0.25f, 0.5f, 0.75f, c.result_alpha))
            << "opacity " << c.opacity;
        EXPECT_TRUE(log.calls.empty());
    }

    stand_in::Scene bare;
    bare.set_lights(&lights);
    data().shade(bare.rendition(), &up, &point, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(bare.camera().precision(), OL_Precision::none) << "no camera query when unlit";
}

TEST_F(Complex_Textured_Shade, EmissionStartsTheLitSumButNeverReachesAnUnlitSample) {
    // No lights at all: the lit sum stays at E = 0.5, alpha clamp(1.5) = 1.
    data().emission_color = {0.5f, 0.5f, 0.5f};
    OL_RGBA const color{0.25f, 0.75f, 2.0f, 1.5f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(bits(shade(nullptr, &color)), bits4(0.25f, 0.75f, 1.0f, 1.0f));

    scene.set_lights(nullptr);
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.25f, 0.75f, 1.0f, 1.0f)) << "no light list";
}

// ---- Lookups and indices ------------------------------------------------------------

TEST_F(Complex_Textured_Shade, EachLookupReceivesTheElementItsOwnIndexSelects) {
    data().texture = stand_in::fixed_texture({0.125f, 2.0f, -1.0f, 0.375f});
    data().specular_texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
    data().emission_texture = stand_in::fixed_texture({0.25f, 0.5f, 0.75f, 0.0f});
    data().texture_index = 2;
    data().specular_texture_index = 0;
    data().emission_texture_index = 1;

    // Unlit, and still all three are looked up, in stage order; only the
    // surface colour reaches the result.
    EXPECT_EQ(bits(shade(nullptr, nullptr, parameters, 3)), bits4(0.125f, 1.0f, 0.0f, 0.375f));
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::lookup, Kind::lookup, Kind::lookup}));
    struct Expected {
        OL_Texture_Data const* texture;
        OL_Parameter const* element;
    };
    Expected const expected[3]{{data().texture.data, &parameters[2]},
                               {data().specular_texture.data, &parameters[0]},
                               {data().emission_texture.data, &parameters[1]}};
    for (int i = 0; i < 3; ++i) {
        stand_in::Call const& call = log.calls[static_cast<std::size_t>(i)];
        EXPECT_EQ(call.callee, expected[i].texture) << i;
        EXPECT_EQ(call.parameters, expected[i].element) << i;
        EXPECT_EQ(call.parameter_count, 1) << "one element, whatever the caller's count";
        EXPECT_EQ(call.point, &point);
        EXPECT_EQ(call.normal, nullptr) << "the normal goes as received, null included";
        EXPECT_EQ(call.rendition, scene.rendition());
    }

    // Two elements: index 2 selects none, so only the diffuse stage goes
    // untextured (S = diffuse_color 0 with opacity 1). With no lights the
    // result is E, the emission texel's rgb; its alpha 0 is never used.
    EXPECT_EQ(bits(shade(&up, nullptr, parameters, 2)), bits4(0.25f, 0.5f, 0.75f, 1.0f));
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::lookup, Kind::lookup}));
    EXPECT_EQ(log.calls[0].callee, data().specular_texture.data);
    EXPECT_EQ(log.calls[1].callee, data().emission_texture.data);
    EXPECT_EQ(log.calls[0].normal, &up) << "unoriented: the argument itself";
}

struct Index_Case {
    char const* name;
    bool has_parameters;
    int index;  // all three stages use it
    int parameter_count;
    bool selects;
};

void PrintTo(Index_Case const& c, std::ostream* out) { *out << c.name; }

class Complex_Textured_Index : public Fixture, public ::testing::WithParamInterface<Index_Case> {
protected:
    OL_Parameter parameters[3]{};
};

TEST_P(Complex_Textured_Index, LooksUpOnlyAnElementOfTheParameters) {
    Index_Case const& c = GetParam();
    // One light along N = V = (0,0,1) with colour 1: d = 1, R = (0,0,1),
    // R·V = 1 and w = 1, so the result is E + S + P. Each stage's base and
    // texel sit in their own binary digits:
    //   skipped:   E 2^-2, S 2^-6, P 2^-4   sum 0.328125
    //   looked up: E 2^-1, S 2^-5, P 2^-3   sum 0.65625
    lights.add(directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}));
    Data& d = data();
    d.diffuse_color = {0x1p-6f, 0x1p-6f, 0x1p-6f};
    d.specular_color = {0x1p-4f, 0x1p-4f, 0x1p-4f};
    d.emission_color = {0x1p-2f, 0x1p-2f, 0x1p-2f};
    d.texture = stand_in::fixed_texture({0x1p-5f, 0x1p-5f, 0x1p-5f, 1.0f});
    d.specular_texture = stand_in::fixed_texture({0x1p-3f, 0x1p-3f, 0x1p-3f, 1.0f});
    d.emission_texture = stand_in::fixed_texture({0x1p-1f, 0x1p-1f, 0x1p-1f, 1.0f});
    d.texture_index = d.specular_texture_index = d.emission_texture_index = c.index;

    OL_Vector const normal{0.0f, 0.0f, 1.0f};
    OL_RGBA const result =
        shade(&normal, nullptr, c.has_parameters ? parameters : nullptr, c.parameter_count);
    float const sum = c.selects ? 0.65625f : 0.328125f;
    EXPECT_EQ(bits(result), bits4(sum, sum, sum, 1.0f));

    int lookups = 0;
    for (stand_in::Call const& call : log.calls) {
        if (call.kind == Kind::lookup) {
            ++lookups;
            EXPECT_EQ(call.parameters, &parameters[c.index]);
            EXPECT_EQ(call.parameter_count, 1);
        }
    }
    EXPECT_EQ(lookups, c.selects ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Indices, Complex_Textured_Index,
                         ::testing::Values(Index_Case{"first_of_one", true, 0, 1, true},
                                           Index_Case{"last_of_three", true, 2, 3, true},
                                           Index_Case{"one_past_the_end", true, 3, 3, false},
                                           Index_Case{"negative", true, -1, 3, false},
                                           Index_Case{"most_negative", true, INT_MIN, 3, false},
                                           Index_Case{"largest", true, INT_MAX, 3, false},
                                           Index_Case{"no_elements", true, 0, 0, false},
                                           Index_Case{"negative_count", true, 0, -1, false},
                                           Index_Case{"negative_index_and_count", true, -1, -1,
                                                      false},
                                           Index_Case{"no_parameters", false, 0, 3, false}),
                         zoz7::test::Case_Name());

TEST_F(Complex_Textured_Shade, UnshadedFieldsChangeNothingAndAreNeverLookedUp) {
    // Every term at work: three textures, an ambient and a directional light
    // with a highlight (the set-up of DirectionalLightAddsEveryTermInOrder).
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(ambient({0.25f, 0.25f, 0.25f}));
    lights.add(directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f}));
    data().texture = stand_in::fixed_texture({0.5f, 0.25f, 0.5f, 1.0f}, false, true);
    data().specular_texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 0.5f}, true, false);
    data().emission_texture = stand_in::fixed_texture({0.25f, 0.125f, 0.25f, 1.0f});
    data().specular_exponent = 2.0f;
    OL_RGBA const color{0.5f, 1.0f, 0.5f, 0.75f};
    OL_RGBA const before = shade(&up, &color, parameters, 3);
    std::vector<stand_in::Call> const calls_before = log.calls;

    Data& d = data();
    OL_Texture unused = stand_in::fixed_texture({1.0f, 1.0f, 1.0f, 1.0f}, true, true);
    d.texture_3 = d.texture_4 = d.texture_6 = d.texture_7 = unused;
    d.texture_3_index = 0;
    d.texture_4_index = 1;
    d.texture_6_index = 2;
    d.texture_7_index = -1;
    d.color_4 = {nan, inf, -1.0f};
    d.color_5 = {1e30f, -inf, nan};
    d.scalar_3 = nan;
    OL_RGBA const after = shade(&up, &color, parameters, 3);

    EXPECT_EQ(bits(after), bits(before));
    ASSERT_EQ(log.calls.size(), calls_before.size());
    for (std::size_t i = 0; i < log.calls.size(); ++i) {
        EXPECT_NE(log.calls[i].callee, unused.data);
        EXPECT_EQ(log.calls[i].callee, calls_before[i].callee);
    }
}

// ---- Colour stages --------------------------------------------------------------------

struct Stage_Case {
    char const* name;
    Stage stage;
    bool blend;
    bool modulate;
    OL_RGBA base;  // the stage's base; alpha is the opacity in the diffuse stage, else 1
    OL_RGBA texel;
    OL_RGBA result;
};

void PrintTo(Stage_Case const& c, std::ostream* out) { *out << c.name; }

class Complex_Textured_Stage : public Fixture, public ::testing::WithParamInterface<Stage_Case> {};

// Each stage is seen on its own:
//   diffuse:  unlit (no normal), so the result is clamp(S);
//   specular: lit by colour 1 along N = V = (0,0,1) with a black surface
//             and E = 0: d = 1, R·V = 1, w = 1, so the result is P;
//   emission: lit with no lights, so the result is E.
TEST_P(Complex_Textured_Stage, GivesTheStageColour) {
    Stage_Case const& c = GetParam();
    OL_Texture texture = stand_in::fixed_texture(c.texel, c.blend, c.modulate);
    OL_Color const base{c.base.r, c.base.g, c.base.b};
    OL_Parameter parameter{};
    OL_Vector const normal{0.0f, 0.0f, 1.0f};
    OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
    OL_RGBA result{};
    switch (c.stage) {
        case Stage::diffuse:
            data().texture = texture;
            data().diffuse_color = base;
            data().opacity = c.base.a;
            result = shade(nullptr, nullptr, &parameter, 1);
            break;
        case Stage::specular:
            data().specular_texture = texture;
            data().specular_color = base;
            lights.add(directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}));
            result = shade(&normal, &black, &parameter, 1);
            break;
        case Stage::emission:
            data().emission_texture = texture;
            data().emission_color = base;
            result = shade(&normal, &black, &parameter, 1);
            break;
    }
    EXPECT_EQ(bits(result), bits(c.result));
    EXPECT_EQ(log.calls.at(0).callee, texture.data);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Complex_Textured_Stage,
    ::testing::Values(
        // T replaces B, alpha included.
        Stage_Case{"diffuse_replace",
                   Stage::diffuse,
                   false,
                   false,
                   {0.5f, 0.5f, 0.5f, 1.0f},
                   {0.125f, 2.0f, -1.0f, 0.375f},
                   {0.125f, 1.0f, 0.0f, 0.375f}},
        // T ⊙ B in all four channels: the opacity 0.5 is B's alpha.
        Stage_Case{"diffuse_modulate",
                   Stage::diffuse,
                   false,
                   true,
                   {0.5f, 0.25f, 0.5f, 0.5f},
                   {0.5f, 0.5f, 0.25f, 0.75f},
                   {0.25f, 0.125f, 0.125f, 0.375f}},
        // t = 0.5: 0.5 × B + 0.5 × T, alpha 0.5 × 1 + 0.5 × 0.5 = 0.75.
        Stage_Case{"diffuse_blend",
                   Stage::diffuse,
                   true,
                   false,
                   {1.0f, 0.0f, 0.5f, 1.0f},
                   {0.0f, 1.0f, 0.25f, 0.5f},
                   {0.5f, 0.5f, 0.375f, 0.75f}},
        // X = T ⊙ B = (0.5, 0.5, 0, 0.5), then blended by t = 0.5.
        Stage_Case{"diffuse_modulate_then_blend",
                   Stage::diffuse,
                   true,
                   true,
                   {1.0f, 0.5f, 0.0f, 0.5f},
                   {0.5f, 1.0f, 1.0f, 1.0f},
                   {0.75f, 0.5f, 0.0f, 0.5f}},
        // P is the texel's rgb; its alpha 0 neither gates nor reaches anything.
        Stage_Case{"specular_replace",
                   Stage::specular,
                   false,
                   false,
                   {0.5f, 0.5f, 0.5f, 1.0f},
                   {0.25f, 0.5f, 0.75f, 0.0f},
                   {0.25f, 0.5f, 0.75f, 1.0f}},
        // P = T.rgb ⊙ specular_color.
        Stage_Case{"specular_modulate",
                   Stage::specular,
                   false,
                   true,
                   {0.5f, 0.25f, 0.75f, 1.0f},
                   {0.5f, 0.5f, 0.5f, 0.25f},
                   {0.25f, 0.125f, 0.375f, 1.0f}},
        // t = 1: P = T.rgb; t = 0: P = specular_color.
        Stage_Case{"specular_blend_opaque_texel",
                   Stage::specular,
                   true,
                   false,
                   {0.5f, 0.625f, 0.375f, 1.0f},
                   {0.25f, 0.5f, 0.75f, 1.0f},
                   {0.25f, 0.5f, 0.75f, 1.0f}},
        Stage_Case{"specular_blend_transparent_texel",
                   Stage::specular,
                   true,
                   false,
                   {0.5f, 0.625f, 0.375f, 1.0f},
                   {0.25f, 0.5f, 0.75f, 0.0f},
                   {0.5f, 0.625f, 0.375f, 1.0f}},
        // B alpha 1 leaves the texel alpha as the weight: X = (0.5, 0.5, 0),
        // t = 0.5, P = (0.5 + 0.25, 0.25 + 0.25, 0).
        Stage_Case{"specular_modulate_then_blend",
                   Stage::specular,
                   true,
                   true,
                   {1.0f, 0.5f, 0.0f, 1.0f},
                   {0.5f, 1.0f, 1.0f, 0.5f},
                   {0.75f, 0.5f, 0.0f, 1.0f}},
        Stage_Case{"emission_replace",
                   Stage::emission,
                   false,
                   false,
                   {0.5f, 0.5f, 0.5f, 1.0f},
                   {0.25f, 0.5f, 0.75f, 0.0f},
                   {0.25f, 0.5f, 0.75f, 1.0f}},
        Stage_Case{"emission_modulate",
                   Stage::emission,
                   false,
                   true,
                   {0.5f, 0.25f, 0.75f, 1.0f},
                   {0.5f, 0.5f, 0.5f, 0.25f},
                   {0.25f, 0.125f, 0.375f, 1.0f}},
        Stage_Case{"emission_blend",
                   Stage::emission,
                   true,
                   false,
                   {1.0f, 0.0f, 0.5f, 1.0f},
                   {0.0f, 1.0f, 0.25f, 0.5f},
                   {0.5f, 0.5f, 0.375f, 1.0f}},
        // The weight 1 − t stays in double: with t = 3·2^-26, 0.625 × (1 − t)
        // rounds to 0.625, where a weight rounded to float, 1 − 2^-24, would
        // give 0.625 − 2^-24.
        Stage_Case{"emission_blend_weight_in_double",
                   Stage::emission,
                   true,
                   false,
                   {0.625f, 0.625f, 0.625f, 1.0f},
                   {0.0f, 0.0f, 0.0f, 0x1.8p-25f},
                   {0.625f, 0.625f, 0.625f, 1.0f}}),
    zoz7::test::Case_Name());

// ---- Lit samples ---------------------------------------------------------------------

TEST_F(Complex_Textured_Shade, AmbientLightMultipliesTheAmbientColourNotTheSurface) {
    // Lc ⊙ ambient_color = 1 × 0.7f, whatever S's rgb; alpha clamp(S.a).
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    data().diffuse_color = {0.25f, 2.0f, -1.0f};
    EXPECT_EQ(bits(shade(&up)), bits4(0.7f, 0.7f, 0.7f, 1.0f));
    OL_RGBA const color{0.0f, nan, 0.5f, 0.5f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.7f, 0.7f, 0.7f, 0.5f));
}

TEST_F(Complex_Textured_Shade, DirectionalLightAddsEveryTermInOrder) {
    // V = (0, -0.5, 1), N = (0,0,1), L = (0, 0.5, 0.5): N·L = 0.5 = d,
    // R = (0, 0, 1) − L = (0, -0.5, 0.5), R·V = 0.5 + 0.25 = 0.75, w = 0.75² = 0.5625.
    //   E                                   (0.125,   0,       0.25)
    //   ambient (0.25)³ ⊙ (0.25, 0.5, 0.5)  (0.0625,  0.125,   0.125)
    //   diffuse (1, 0.5, 0.25) ⊙ S × 0.5    (0.125,   0.125,   0.125)     S = (0.25, 0.5, 1)
    //   specular (1, 0.5, 0.25) ⊙ P × w     (0.28125, 0.28125, 0.140625)  P = (0.5, 1, 1)
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(ambient({0.25f, 0.25f, 0.25f}));
    lights.add(directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f}));
    data().emission_color = {0.125f, 0.0f, 0.25f};
    data().ambient_color = {0.25f, 0.5f, 0.5f};
    data().specular_color = {0.5f, 1.0f, 1.0f};
    data().specular_exponent = 2.0f;
    OL_RGBA const color{0.25f, 0.5f, 1.0f, 0.75f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.59375f, 0.53125f, 0.640625f, 0.75f));
}

TEST_F(Complex_Textured_Shade, PowerIsRoundedToFloatBeforeItScalesTheColour) {
    // R·V = 0.75 as above, exponent 0.5: w = float(sqrt(0.75)), and each
    // colour times w is the float product. Kept in double, w would give
    // another last bit in every channel (red 0x1.0a0b04p-2 for 0x1.0a0b02p-2).
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(directional({0.3f, 0.7f, 0.6f}, {0.0f, 0.5f, 0.5f}));
    data().specular_exponent = 0.5f;
    double const w = zoz7::test::platform_pow(0.75, 0.5);  // the runtime's own pow
    float const w_rounded = static_cast<float>(w);
    for (float c : {0.3f, 0.7f, 0.6f}) {
        ASSERT_NE(bits(c * w_rounded), bits(static_cast<float>(static_cast<double>(c) * w)))
            << "the case must tell the two apart";
    }
    EXPECT_EQ(bits(shade(&up, &black)),
              bits4(0.3f * w_rounded, 0.7f * w_rounded, 0.6f * w_rounded, 1.0f));
}

TEST_F(Complex_Textured_Shade, LightsAreCalledInOrderWithTheOrientedNormal) {
    expect_each_light_called_in_order(parameters, 3);
}

TEST_F(Complex_Textured_Shade, QueriesTheCameraAfterTheLookupsAndBeforeTheLights) {
    stand_in::Scene bare;
    bare.set_lights(&lights);
    bare.set_pending_camera({0.0f, 0.0f, 1.0f}, {0.0, 0.0, 1.0});
    lights.add(ambient({0.5f, 0.5f, 0.5f}));
    data().texture = stand_in::fixed_texture({1.0f, 1.0f, 1.0f, 1.0f});
    data().specular_texture = stand_in::fixed_texture({1.0f, 1.0f, 1.0f, 1.0f});
    data().emission_texture = stand_in::fixed_texture({0.25f, 0.25f, 0.25f, 1.0f});
    stand_in::Recording recording(log);
    OL_RGBA const result =
        data().shade(bare.rendition(), &up, &point, nullptr, parameters, 1, nullptr);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::lookup, Kind::lookup, Kind::lookup, Kind::allocate,
                                          Kind::illuminate}));
    EXPECT_EQ(log.calls[3].precision, OL_Precision::single_precision);
    // E + 0.5 × 0.7f: the halving is exact, 0x1.666666p-2; added to 0.25 it
    // needs 25 bits, 0x1.3333333p-1 in binary 1.0011...0011, a tie that
    // rounds to even: 0x1.333334p-1.
    float const lit = 0x1.333334p-1f;
    EXPECT_EQ(bits(result), bits4(lit, lit, lit, 1.0f));
}

TEST_F(Complex_Textured_Shade, LightsFacingAwayOrEdgeOnLeaveTheEmissionColour) {
    // With V = (-1, 0, 1) a light along x would earn a highlight if its zero
    // or NaN N·L were let through: R = -L, R·V = 1.
    scene.set_camera({-1.0f, 0.0f, 1.0f});
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}));   // N·L = 0
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, -1.0f}));  // N·L < 0
    lights.add(directional({1.0f, 1.0f, 1.0f}, {nan, 0.0f, 1.0f}));    // N·L NaN
    data().emission_color = {0.25f, 0.5f, 2.0f};
    OL_RGBA const color{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.25f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(log.calls.size(), 3u);
}

class Complex_Textured_Highlight_Threshold
    : public zoz7::test::Highlight_Threshold_Test<OL_Complex_Textured_Material, Data> {};

TEST_P(Complex_Textured_Highlight_Threshold, NeedsRDotVAboveTheSinglePrecisionMillionth) {
    expect_a_highlight_only_above_the_threshold();
}

INSTANTIATE_TEST_SUITE_P(Values, Complex_Textured_Highlight_Threshold,
                         ::testing::ValuesIn(zoz7::test::highlight_threshold_cases),
                         zoz7::test::Case_Name());

TEST_F(Complex_Textured_Shade, ExponentZeroGivesTheFullSpecularStageColour) {
    // w = pow(0.75, 0) = 1: Lc ⊙ P with P = texel rgb ⊙ specular_color.
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f}));
    data().specular_exponent = 0.0f;
    data().specular_color = {0.5f, 1.0f, 1.0f};
    data().specular_texture = stand_in::fixed_texture({1.0f, 0.5f, 1.0f, 1.0f}, false, true);
    EXPECT_EQ(bits(shade(&up, &black, parameters, 1)), bits4(0.5f, 0.25f, 0.25f, 1.0f));
}

TEST_F(Complex_Textured_Shade, LitSumIsClampedBothWays) {
    // E + 1 ⊙ 0.25 = (-0.25, 2.25, 0.5); the surface alpha 2 comes out as 1.
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    data().emission_color = {-0.5f, 2.0f, 0.25f};
    data().ambient_color = {0.25f, 0.25f, 0.25f};
    OL_RGBA const color{0.0f, 0.0f, 0.0f, 2.0f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.0f, 1.0f, 0.5f, 1.0f));
}

TEST_F(Complex_Textured_Shade, EachProductIsRoundedBeforeItJoinsTheSum) {
    // E = -1, then a term c × c with c = 1 + 2^-12: c² = 1 + 2^-11 + 2^-24
    // rounds (to even) to 1 + 2^-11, so the sum is 2^-11. Fused into the
    // addition it would keep 2^-24: 2^-11 + 2^-24.
    float const c = 0x1.001p0f;
    data().emission_color = {-1.0f, -1.0f, -1.0f};
    data().specular_color = {0.0f, 0.0f, 0.0f};

    // Ambient: Lc ⊙ ambient_color.
    data().ambient_color = {c, c, c};
    lights.add(ambient({c, c, c}));
    EXPECT_EQ(bits(shade(&up, &white)), bits4(0x1p-11f, 0x1p-11f, 0x1p-11f, 1.0f));

    // Diffuse: (Lc ⊙ S) × d with S = 1 and d = N·L = c (the highlight is black).
    stand_in::Light_List diffuse_only;
    diffuse_only.add(directional({c, c, c}, {0.0f, 0.0f, c}));
    scene.set_lights(&diffuse_only);
    EXPECT_EQ(bits(shade(&up, &white)), bits4(0x1p-11f, 0x1p-11f, 0x1p-11f, 1.0f));
}

// ---- Orientation and grouping ------------------------------------------------------------
//
// In (p + q) + r with p = ±small, q = ±big of the same sign and r = ∓big,
// small is lost when added to big first, so the sum is 0; any other grouping
// keeps ±small.

class Complex_Textured_Orientation
    : public zoz7::test::Orientation_Test<OL_Complex_Textured_Material, Data> {};

TEST_P(Complex_Textured_Orientation, HandsTheLightsTheOrientedNormal) {
    expect_the_lights_get_the_oriented_normal();
}

INSTANTIATE_TEST_SUITE_P(
    Normals, Complex_Textured_Orientation,
    ::testing::ValuesIn(zoz7::test::orientation_cases({
        // V·f = (V.y f.y + V.z f.z) + V.x f.x = (-big - small) + big = 0: f is
        // kept, and F·n = F.z = -small turns n. The basic textured grouping,
        // (V.y f.y + V.x f.x) + V.z f.z = -small, would turn f and keep n.
        {"facing_grouping", {1, 1, 1}, {0, 0, 1}, true, {big, -big, -small}, {m0, m0, -1}},
        // F·n = (F.z n.z + F.y n.y) + n.x F.x = (small + big) - big = 0: turned.
        {"agreement_grouping", {1, 1, 1}, {-big, big, small}, false, {}, {big, -big, -small}},
    })),
    zoz7::test::Case_Name());

TEST_F(Complex_Textured_Shade, IncidenceIsGroupedZYThenX) {
    // N = V = (1,1,1), L = (-big, big, small): N·L = (L.z N.z + L.y N.y) +
    // L.x N.x = (small + big) - big = 0, so the light adds nothing and the
    // result is E. The basic textured grouping, (L.x N.x + L.z N.z) + L.y N.y,
    // gives small: d = 2^-19 and a diffuse term of 2^-19 on top of E.
    scene.set_camera({1.0f, 1.0f, 1.0f});
    OL_Vector const n{1.0f, 1.0f, 1.0f};
    lights.add(directional({1.0f, 1.0f, 1.0f}, {-big, big, small}));
    data().emission_color = {0.25f, 0.25f, 0.25f};
    EXPECT_EQ(bits(shade(&n, &white)), bits4(0.25f, 0.25f, 0.25f, 1.0f));
}

TEST_F(Complex_Textured_Shade, HighlightIsGroupedZYThenX) {
    // N = (0,0,1), L = (-1, 1, 1): d = 1, R = (1, -1, 1). With V = (-big,
    // -big, small): R·V = (V.z R.z + V.y R.y) + V.x R.x = (small + big) - big
    // = 0, so no highlight; any other grouping gives w = small on top of E.
    scene.set_camera({-big, -big, small});
    lights.add(directional({1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}));
    data().specular_exponent = 1.0f;
    data().emission_color = {0.25f, 0.25f, 0.25f};
    EXPECT_EQ(bits(shade(&up, &black)), bits4(0.25f, 0.25f, 0.25f, 1.0f));
}

// ---- Cost ----------------------------------------------------------------------------------

TEST_F(Complex_Textured_Shade, AllocatesNothingAndTakesNoLock) {
    lights.add(ambient({0.25f, 0.25f, 0.25f}));
    lights.add(directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.5f}));
    data().texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f}, true, true);
    data().specular_texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f}, true, true);
    data().emission_texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f}, true, true);
    data().diffuse_color = {1.0f, 1.0f, 1.0f};
    EXPECT_GT(shade_expecting_no_cost(&up, parameters, 3).r, 0.0f);
}

}  // namespace
