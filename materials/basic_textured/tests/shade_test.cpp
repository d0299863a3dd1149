// Basic textured shading, with every expected value worked out from the
// shading rules and compared bit for bit.
#include <gtest/gtest.h>

#include "materials/basic_textured/material.h"
#include "tests/support/shading.h"

namespace {

using stand_in::ambient;
using stand_in::directional;
using Kind = stand_in::Call::Kind;
using zoz7::test::big;
using zoz7::test::bits;
using zoz7::test::bits4;
using zoz7::test::inf;
using zoz7::test::nan;
using zoz7::test::small;

// Tests that need no case table share this fixture. They set fields through data(), add lights or
// a texture, call shade and compare the bits of the result with a value worked out by hand.
class Basic_Textured_Shade
    : public zoz7::test::Shading_Test<OL_Basic_Textured_Material, OL_Basic_Textured_Material_Data> {
protected:
    // With this normal N·L is simply L.z, so a light along (0, 0.5, 0.5) gives d = 0.5 with no
    // rounding.
    OL_Vector up{0.0f, 0.0f, 1.0f};
    OL_Parameter parameters[2]{};
};

// ---- Unlit samples -------------------------------------------------------------

TEST_F(Basic_Textured_Shade, WithoutColorTextureOrNormalGivesTheClampedOwnColor) {
    // The three channels cover the clamp: 0.25 stays, 1.5 comes down to 1 and -0.5 comes up to 0.
    // The record's colour has no alpha, so the result's is 1.
    data().diffuse_color = {0.25f, 1.5f, -0.5f};
    // With a light in the list, the missing normal is the sole reason for the sample to be unlit,
    // and a wrongly lit sample would show up in the log.
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(bits(shade(nullptr)), bits4(0.25f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.calls.empty()) << "an unlit sample queries no camera and calls no light";
}

TEST_F(Basic_Textured_Shade, ColorArgumentIsTheBaseColorAlphaIncluded) {
    // The clamp turns red 2 into 1 and the NaN in blue into 0. Alpha 0.5 is already in range and
    // comes back as given, not as the 1 that the record's own colour would bring.
    OL_RGBA const color{2.0f, 0.5f, nan, 0.5f};
    EXPECT_EQ(bits(shade(nullptr, &color)), bits4(1.0f, 0.5f, 0.0f, 0.5f));
}

TEST_F(Basic_Textured_Shade, NoLightListLeavesTheSampleUnlit) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    // A null list is not an empty one: null leaves the sample unlit and shows the base colour,
    // while an empty list lights it with nothing and gives black.
    scene.set_lights(nullptr);
    data().diffuse_color = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(bits(shade(&up)), bits4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(Basic_Textured_Shade, SurfaceAlphaNotAboveZeroLeavesTheSampleUnlit) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    struct Case {
        float alpha;
        float result_alpha;
    };
    // The test is "above 0", which NaN fails along with zero and the negatives. Expected alphas
    // are those after clamping: -0.5, NaN and -inf become 0, but -0 is not below 0 and keeps its
    // sign, which a comparison of bits can tell from +0.
    for (Case c : {Case{0.0f, 0.0f}, Case{-0.0f, -0.0f}, Case{-0.5f, 0.0f}, Case{nan, 0.0f},
                   Case{-inf, 0.0f}}) {
        OL_RGBA const color{0.25f, 0.5f, 0.75f, c.alpha};
        EXPECT_EQ(bits(shade(&up, &color)), bits4(0.25f, 0.5f, 0.75f, c.result_alpha))
            << "alpha " << c.alpha;
        EXPECT_TRUE(log.calls.empty());
    }
    EXPECT_EQ(scene.camera().precision(), OL_Precision::single_precision);
}

TEST_F(Basic_Textured_Shade, UnlitSampleLeavesACameraWithoutData) {
    // The fixture's camera already has data, so a query would leave no mark on it. This scene's
    // camera starts without any, and would no longer read none if an unlit sample had asked for
    // it.
    stand_in::Scene bare;
    bare.set_lights(&lights);
    OL_RGBA const color{0.25f, 0.5f, 0.75f, 0.0f};
    // The call goes straight to the record because the rendition has to be the bare scene's.
    data().shade(bare.rendition(), &up, &point, &color, nullptr, 0, nullptr);
    EXPECT_EQ(bare.camera().precision(), OL_Precision::none);
}

// ---- Texture stage ---------------------------------------------------------------

TEST_F(Basic_Textured_Shade, TexelReplacesTheBaseColorAlphaIncluded) {
    // Both flags keep their defaults here, so the texel stands in for the base entirely: nothing
    // of the 0.5 remains and the alpha is the texel's 0.375. Clamping comes afterwards, taking 2
    // to 1 and -1 to 0.
    data().texture = stand_in::fixed_texture({0.125f, 2.0f, -1.0f, 0.375f});
    data().diffuse_color = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(bits(shade(nullptr, nullptr, parameters, 2)), bits4(0.125f, 1.0f, 0.0f, 0.375f));
}

TEST_F(Basic_Textured_Shade, LookupReceivesWhatShadeReceived) {
    data().texture = stand_in::fixed_texture({0.125f, 0.25f, 0.5f, 0.0f});
    // A count of -7 would stop any loop or range check that used it, yet the lookup must still
    // take place.
    shade(nullptr, nullptr, parameters, -7);
    // This has to be an ASSERT, since the next line indexes the first call.
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::lookup});
    stand_in::Call const& call = log.calls[0];
    EXPECT_EQ(call.callee, data().texture.data);
    EXPECT_EQ(call.parameters, parameters);
    EXPECT_EQ(call.parameter_count, -7) << "the count is passed on, never examined";
    EXPECT_EQ(call.point, &point);
    EXPECT_EQ(call.normal, nullptr) << "the normal goes as received, null included";
    EXPECT_EQ(call.rendition, scene.rendition());

    // A count of 0 with a non-null pointer still leads to a lookup. The texel's alpha of 0 keeps
    // this sample unlit although it now has a normal, so no light is called. Index 0 is this
    // second sample's lookup, not the first one's.
    shade(&up, nullptr, parameters, 0);
    EXPECT_EQ(log.calls.at(0).normal, &up) << "unoriented: the argument itself";
}

TEST_F(Basic_Textured_Shade, NoParametersMeansNoLookup) {
    data().texture = stand_in::fixed_texture({0.125f, 0.25f, 0.5f, 1.0f});
    data().diffuse_color = {0.5f, 0.5f, 0.5f};
    // The pointer alone decides: a null pointer skips the texture even with a count of 2, and the
    // own colour comes through.
    EXPECT_EQ(bits(shade(nullptr, nullptr, nullptr, 2)), bits4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(Basic_Textured_Shade, TexelAlphaZeroLeavesTheSampleUnlit) {
    // The record's colour would count as alpha 1, so only the texel's 0 can make this sample
    // unlit. The choice between lit and unlit must therefore come after the texture stage.
    data().texture = stand_in::fixed_texture({0.125f, 0.25f, 0.5f, 0.0f});
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(bits(shade(&up, nullptr, parameters, 1)), bits4(0.125f, 0.25f, 0.5f, 0.0f));
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::lookup});
}

// One row of the texture stage: base goes in as the colour argument, texel is what the texture
// returns, and surface is the expected outcome. Each expected channel lies within 0 to 1, so the
// final clamp does not alter it.
struct Texture_Case {
    char const* name;
    bool blend;
    bool modulate;
    OL_RGBA base;
    OL_RGBA texel;
    OL_RGBA surface;
};

// A separate fixture, because this suite takes its cases as parameters and the plain tests above
// do not.
class Basic_Textured_Texture_Stage
    : public zoz7::test::Shading_Test<OL_Basic_Textured_Material, OL_Basic_Textured_Material_Data>,
      public ::testing::WithParamInterface<Texture_Case> {};

TEST_P(Basic_Textured_Texture_Stage, GivesTheSurfaceColor) {
    Texture_Case const& c = GetParam();
    data().texture = stand_in::fixed_texture(c.texel, c.blend, c.modulate);
    OL_Parameter parameter{};
    // The null normal keeps the sample unlit, so the surface colour is returned without any light
    // mixed in.
    EXPECT_EQ(bits(shade(nullptr, &c.base, &parameter, 1)), bits(c.surface));
}

// In "modulate", blue is 2 × 0.25 = 0.5, which holds only if the base is not clamped first. In
// "modulate_then_blend" the weight is the modulated alpha, 1 × 0.5, not the texel's own 1: red is
// 0.5 × 1 + 0.5 × 0.5 = 0.75, where a weight of 1 would give 0.5.
INSTANTIATE_TEST_SUITE_P(Flags, Basic_Textured_Texture_Stage,
                         ::testing::Values(
                             // T ⊙ B in all four channels.
                             Texture_Case{"modulate",
                                          false,
                                          true,
                                          {0.5f, 0.25f, 2.0f, 1.0f},
                                          {0.5f, 0.5f, 0.25f, 0.75f},
                                          {0.25f, 0.125f, 0.5f, 0.75f}},
                             // (1 − t) × B + t × T, alpha (1 − t) × 1 + t × t.
                             Texture_Case{"blend",
                                          true,
                                          false,
                                          {1.0f, 0.0f, 0.5f, 1.0f},
                                          {0.0f, 1.0f, 0.25f, 0.5f},
                                          {0.5f, 0.5f, 0.375f, 0.75f}},
                             Texture_Case{"blend_transparent_texel",
                                          true,
                                          false,
                                          {0.25f, 0.5f, 0.75f, 0.5f},
                                          {1.0f, 1.0f, 1.0f, 0.0f},
                                          {0.25f, 0.5f, 0.75f, 0.5f}},
                             // Modulate first: X = (0.5, 0.5, 0, 0.5), then blend by t = 0.5.
                             Texture_Case{"modulate_then_blend",
                                          true,
                                          true,
                                          {1.0f, 0.5f, 0.0f, 0.5f},
                                          {0.5f, 1.0f, 1.0f, 1.0f},
                                          {0.75f, 0.5f, 0.0f, 0.5f}},
                             // The weight 1 − t stays in double: with t = 3·2^-26, 0.625 × (1 − t)
                             // rounds to 0.625, where a weight rounded to float, 1 − 2^-24, would
                             // give 0.625 − 2^-24.
                             Texture_Case{"blend_weight_in_double",
                                          true,
                                          false,
                                          {0.625f, 0.625f, 0.625f, 0.625f},
                                          {0.0f, 0.0f, 0.0f, 0x1.8p-25f},
                                          {0.625f, 0.625f, 0.625f, 0.625f}}),
                         zoz7::test::Case_Name());

// ---- Lit samples ------------------------------------------------------------------

TEST_F(Basic_Textured_Shade, AmbientLightMultipliesTheSurfaceColor) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    // Blue reaches 2 × 1 = 2 and is clamped to 1, while alpha 0.5 is carried over without being
    // multiplied by the light.
    OL_RGBA const color{0.25f, 0.5f, 2.0f, 0.5f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.25f, 0.5f, 1.0f, 0.5f));
}

TEST_F(Basic_Textured_Shade, EmptyLightListGivesBlackWithTheSurfaceAlpha) {
    // The sample is lit, but the sum starts at 0 and no light adds to it. The alpha still comes
    // from the surface, clamped from 1.5 to 1.
    OL_RGBA const color{0.25f, 0.5f, 0.75f, 1.5f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(kinds(), std::vector<Kind>{}) << "the camera already had data";
}

TEST_F(Basic_Textured_Shade, DirectionalLightAddsDiffuseThenSpecular) {
    // N = (0,0,1), L = (0, 0.5, 0.5): d = 0.5, R = (0, -0.5, 0.5),
    // V = (0, -0.5, 1): R·V = 0.75, w = 0.75^2 = 0.5625.
    scene.set_camera({0.0f, -0.5f, 1.0f});
    // L is used at the length given: scaled to unit length it would give d of about 0.707 instead
    // of 0.5, and every number below would change.
    lights.add(directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f}));
    // Squaring 0.75 gives exactly 0.5625, so the expected sums can be written as exact floats.
    data().specular_exponent = 2.0f;
    OL_RGBA const color{0.5f, 0.5f, 1.0f, 1.0f};
    // diffuse (0.25, 0.125, 0.125) + specular (0.5625, 0.28125, 0.140625)
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.8125f, 0.40625f, 0.265625f, 1.0f));
}

TEST_F(Basic_Textured_Shade, PowerStaysInDouble) {
    // R·V = 0.75 as above, exponent 0.5: each colour times w = sqrt(0.75) is
    // rounded once. With w rounded to float first, red would be
    // 0x1.0a0b02p-2 rather than 0x1.0a0b04p-2.
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(directional({0.3f, 0.7f, 0.6f}, {0.0f, 0.5f, 0.5f}));
    data().specular_exponent = 0.5f;
    // A black base removes the diffuse term and leaves the highlight alone in the result.
    OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
    double const w = zoz7::test::platform_pow(0.75, 0.5);  // the runtime's own pow
    // The product is formed in double and rounded once by the outer cast, the same order of steps
    // that is expected of the shading.
    auto term = [&](float c) { return static_cast<float>(static_cast<double>(c) * w); };
    EXPECT_EQ(bits(shade(&up, &black)), bits4(term(0.3f), term(0.7f), term(0.6f), 1.0f));
}

TEST_F(Basic_Textured_Shade, LightsAreCalledInOrderWithTheOrientedNormal) {
    OL_Parameter parameter{};
    expect_each_light_called_in_order(&parameter, 1);
}

TEST_F(Basic_Textured_Shade, QueriesTheCameraBeforeTheLights) {
    stand_in::Scene bare;
    bare.set_lights(&lights);
    // A pending camera has no data until it is asked for, so the query appears in the log as an
    // allocation whose place among the other calls can be checked.
    bare.set_pending_camera({0.0f, 0.0f, 1.0f}, {0.0, 0.0, 1.0});
    lights.add(ambient({0.5f, 0.5f, 0.5f}));
    // The texel needs an alpha above 0, or the sample would be unlit and stop after the lookup.
    // Being white, it also leaves the ambient 0.5 as the result.
    data().texture = stand_in::fixed_texture({1.0f, 1.0f, 1.0f, 1.0f});
    // The direct call does not pass through the fixture's helper, so recording into the log is
    // switched on here.
    stand_in::Recording recording(log);
    OL_RGBA const result =
        data().shade(bare.rendition(), &up, &point, nullptr, parameters, 1, nullptr);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::lookup, Kind::allocate, Kind::illuminate}));
    EXPECT_EQ(log.calls[1].precision, OL_Precision::single_precision);
    EXPECT_EQ(bits(result), bits4(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST_F(Basic_Textured_Shade, SeventhFloatHasNoEffect) {
    scene.set_camera({0.0f, -0.5f, 1.0f});
    OL_Light_Sample sample = directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f});
    // A NaN spreads through any sum or product it enters, so one use of this field would spoil the
    // result. The expected values are those of DirectionalLightAddsDiffuseThenSpecular.
    sample.reserved = nan;
    lights.add(sample);
    data().specular_exponent = 2.0f;
    OL_RGBA const color{0.5f, 0.5f, 1.0f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.8125f, 0.40625f, 0.265625f, 1.0f));
}

TEST_F(Basic_Textured_Shade, LightsFacingAwayOrEdgeOnAddNothingAtAll) {
    // With V = (-1, 0, 1) a light along x would earn a highlight if its zero
    // or NaN N·L were let through.
    scene.set_camera({-1.0f, 0.0f, 1.0f});
    // Let through, this light would have R = (-1, 0, 0) and R·V = 1, a full highlight. The check
    // on N·L therefore has to guard the specular term as well as the diffuse one.
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}));   // N·L = 0
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, -1.0f}));  // N·L < 0
    lights.add(directional({1.0f, 1.0f, 1.0f}, {nan, 0.0f, 1.0f}));    // N·L NaN
    OL_RGBA const color{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.0f, 0.0f, 0.0f, 1.0f));
    // All three lights are still called, because the direction that decides N·L comes out of the
    // call itself.
    EXPECT_EQ(log.calls.size(), 3u);
}

// The test body and the case table live in the shared support code. What this suite supplies is
// the handle and record to run them on.
class Basic_Textured_Highlight_Threshold
    : public zoz7::test::Highlight_Threshold_Test<OL_Basic_Textured_Material,
                                                  OL_Basic_Textured_Material_Data> {};

TEST_P(Basic_Textured_Highlight_Threshold, NeedsRDotVAboveTheSinglePrecisionMillionth) {
    expect_a_highlight_only_above_the_threshold();
}

INSTANTIATE_TEST_SUITE_P(Values, Basic_Textured_Highlight_Threshold,
                         ::testing::ValuesIn(zoz7::test::highlight_threshold_cases),
                         zoz7::test::Case_Name());

TEST_F(Basic_Textured_Shade, ExponentZeroGivesTheFullSpecularColor) {
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f}));
    // Any power of 0 is 1, so the highlight is light × specular colour: 1 × 0.5, 0.5 × 0.5 and
    // 0.25 × 0.5.
    data().specular_exponent = 0.0f;
    data().specular_color = {0.5f, 0.5f, 0.5f};
    OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &black)), bits4(0.5f, 0.25f, 0.125f, 1.0f));
}

TEST_F(Basic_Textured_Shade, LitSumIsClampedBothWays) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    // Two lights double the colour: red 1.5 is cut to 1, green -0.5 is raised to 0 and blue 0.5
    // stays.
    OL_RGBA const color{0.75f, -0.25f, 0.25f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(1.0f, 0.0f, 0.5f, 1.0f));
}

TEST_F(Basic_Textured_Shade, DiffuseProductIsRoundedBeforeTheSum) {
    // Ambient -1 first, then (1 + 2^-12) × d with d = 1 + 2^-12: the product
    // rounds to 1 + 2^-11, so the sum is 2^-11. Fused, it would keep 2^-24.
    float const c = 0x1.001p0f;
    // The order of the lights matters. With -1 already in the sum, a fused multiply-add would keep
    // the low bits of the product; added to a sum of 0, the product would be rounded to float
    // either way.
    lights.add(ambient({-1.0f, -1.0f, -1.0f}));
    lights.add(directional({c, c, c}, {0.0f, 0.0f, c}));
    // A black specular colour keeps the highlight out of the sum, which must show nothing but the
    // diffuse rounding.
    data().specular_color = {0.0f, 0.0f, 0.0f};
    OL_RGBA const white{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &white)), bits4(0x1p-11f, 0x1p-11f, 0x1p-11f, 1.0f));
}

// ---- Orientation -------------------------------------------------------------------

class Basic_Textured_Orientation
    : public zoz7::test::Orientation_Test<OL_Basic_Textured_Material,
                                          OL_Basic_Textured_Material_Data> {};

TEST_P(Basic_Textured_Orientation, HandsTheLightsTheOrientedNormal) {
    expect_the_lights_get_the_oriented_normal();
}

// These cases are spelled out here because the grouping depends on the material. Complex shading
// sums V·f in this same order but N·L in another, so IncidenceIsGroupedXZThenY below would not
// hold for it.
INSTANTIATE_TEST_SUITE_P(
    Normals, Basic_Textured_Orientation,
    ::testing::ValuesIn(zoz7::test::orientation_cases({
        // Each dot product in its own grouping. In (p + q) + r with p = ±small,
        // q = ±big, r = ∓big, small is lost when added to big first, so the
        // sum is 0; any other grouping keeps small.
        // V·f = (V.y f.y + V.x f.x) + V.z f.z = (-small - big) + big = 0: kept.
        {"facing_grouping", {1, 1, 1}, {0, 0, 1}, true, {-big, -small, big}, {0, 0, 1}},
        // F·n = (F.z n.z + F.y n.y) + n.x F.x = (small + big) - big = 0: turned.
        {"agreement_grouping", {1, 1, 1}, {-big, big, small}, false, {}, {big, -big, -small}},
    })),
    zoz7::test::Case_Name());

TEST_F(Basic_Textured_Shade, IncidenceIsGroupedXZThenY) {
    // N·L = (L.x N.x + L.z N.z) + L.y N.y = (small + big) - big = 0: no light.
    scene.set_camera({1.0f, 1.0f, 1.0f});
    OL_Vector const n{1.0f, 1.0f, 1.0f};
    // All three components of n are 1, so each part of L reaches the sum. Grouped as (z + y) + x,
    // it would be (big - big) + small = small, which is above 0 and would let the light in.
    lights.add(directional({1.0f, 1.0f, 1.0f}, {small, -big, big}));
    OL_RGBA const white{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(bits(shade(&n, &white)), bits4(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(Basic_Textured_Shade, HighlightIsGroupedZYThenX) {
    // N = (0,0,1), L = (1,-1,1): d = 1, R = (-1, 1, 1). With V = (big, big,
    // small): R·V = (small + big) - big = 0, so no highlight; the diffuse
    // term is black.
    scene.set_camera({big, big, small});
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}));
    // With exponent 1 the power is R·V itself, so a highlight let through by another grouping
    // would show as the small remainder.
    data().specular_exponent = 1.0f;
    OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &black)), bits4(0.0f, 0.0f, 0.0f, 1.0f));
}

// ---- Cost ------------------------------------------------------------------------------

TEST_F(Basic_Textured_Shade, AllocatesNothingAndTakesNoLock) {
    lights.add(ambient({0.25f, 0.25f, 0.25f}));
    lights.add(directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.5f}));
    // With both flags on, the sample goes through modulation and blending: X = 0.5 with alpha 1,
    // so t = 1 and the surface is 0.5. That alpha keeps it lit, and both kinds of light are then
    // called.
    data().texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f}, true, true);
    data().diffuse_color = {1.0f, 1.0f, 1.0f};
    EXPECT_GT(shade_expecting_no_cost(&up, parameters, 2).r, 0.0f);
}

}  // namespace
