// Complex shading, with every expected value worked out from the shading
// rules and compared bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "materials/complex/material.h"
#include "tests/support/shading.h"

namespace {

using stand_in::ambient;
using stand_in::directional;
using Kind = stand_in::Call::Kind;
using zoz7::test::big;
using zoz7::test::bits;
using zoz7::test::bits4;
using zoz7::test::inf;
using zoz7::test::m0;
using zoz7::test::nan;
using zoz7::test::small;

class Complex_Shade
    : public zoz7::test::Shading_Test<OL_Complex_Material, OL_Complex_Material_Data> {
protected:
    OL_Vector up{0.0f, 0.0f, 1.0f};
    OL_RGBA white{1.0f, 1.0f, 1.0f, 1.0f};
    OL_RGBA black{0.0f, 0.0f, 0.0f, 1.0f};
};

// ---- Unlit samples -------------------------------------------------------------

TEST_F(Complex_Shade, WithoutNormalGivesTheClampedBaseWithTheOpacityAndNoEmission) {
    data().diffuse_color = {0.25f, 1.5f, -0.5f};
    data().emission_color = {0.5f, 0.5f, 0.5f};
    data().opacity = 0.25f;
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(bits(shade(nullptr)), bits4(0.25f, 1.0f, 0.0f, 0.25f));
    EXPECT_TRUE(log.calls.empty()) << "an unlit sample queries no camera and calls no light";

    // The argument's r, g, b replace our own; its alpha is not the result's.
    OL_RGBA const color{2.0f, 0.5f, nan, 0.75f};
    EXPECT_EQ(bits(shade(nullptr, &color)), bits4(1.0f, 0.5f, 0.0f, 0.25f));
}

TEST_F(Complex_Shade, NoLightListLeavesTheSampleUnlit) {
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    scene.set_lights(nullptr);
    data().diffuse_color = {0.5f, 0.25f, 0.125f};
    data().emission_color = {0.25f, 0.25f, 0.25f};
    EXPECT_EQ(bits(shade(&up)), bits4(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(Complex_Shade, CameraIsQueriedOnlyWhenLitAndBeforeTheLights) {
    stand_in::Scene bare;
    bare.set_lights(&lights);
    bare.set_pending_camera({0.0f, 0.0f, 1.0f}, {0.0, 0.0, 1.0});
    lights.add(ambient({0.5f, 0.5f, 0.5f}));
    data().ambient_color = {1.0f, 1.0f, 1.0f};
    stand_in::Recording recording(log);

    data().opacity = 0.0f;
    data().shade(bare.rendition(), &up, &point, &white, nullptr, 0, nullptr);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(bare.camera().precision(), OL_Precision::none);

    data().opacity = 1.0f;
    OL_RGBA const result = data().shade(bare.rendition(), &up, &point, &white, nullptr, 0, nullptr);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::allocate, Kind::illuminate}));
    EXPECT_EQ(log.calls[0].precision, OL_Precision::single_precision);
    EXPECT_EQ(bits(result), bits4(0.5f, 0.5f, 0.5f, 1.0f));
}

// ---- Opacity ---------------------------------------------------------------------

struct Opacity_Case {
    char const* name;
    float opacity;
    bool lit;
    float alpha;
};

class Complex_Opacity
    : public zoz7::test::Shading_Test<OL_Complex_Material, OL_Complex_Material_Data>,
      public ::testing::WithParamInterface<Opacity_Case> {};

TEST_P(Complex_Opacity, DecidesLitOrUnlitAndGivesTheAlpha) {
    // Lit: emission 0.125 + ambient 1 ⊙ 0.5 = 0.625 in each channel.
    // Unlit: the base colour, clamped, with no emission.
    Opacity_Case const& c = GetParam();
    data().opacity = c.opacity;
    data().emission_color = {0.125f, 0.125f, 0.125f};
    data().ambient_color = {0.5f, 0.5f, 0.5f};
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    OL_Vector const up{0.0f, 0.0f, 1.0f};
    OL_RGBA const color{0.25f, 0.5f, 0.75f, 1.0f};
    OL_RGBA const result = shade(&up, &color);
    if (c.lit) {
        EXPECT_EQ(bits(result), bits4(0.625f, 0.625f, 0.625f, c.alpha));
        EXPECT_EQ(log.calls.size(), 1u);
    } else {
        EXPECT_EQ(bits(result), bits4(0.25f, 0.5f, 0.75f, c.alpha));
        EXPECT_TRUE(log.calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Complex_Opacity,
    ::testing::Values(
        Opacity_Case{"zero", 0.0f, false, 0.0f},
        // Not above 0, and not below it either: the clamp keeps its bits.
        Opacity_Case{"negative_zero", -0.0f, false, -0.0f},
        Opacity_Case{"negative", -1.0f, false, 0.0f}, Opacity_Case{"nan", nan, false, 0.0f},
        Opacity_Case{"negative_nan", -nan, false, 0.0f},
        Opacity_Case{"minus_infinity", -inf, false, 0.0f},
        Opacity_Case{"smallest_subnormal", 0x1p-149f, true, 0x1p-149f},
        Opacity_Case{"quarter", 0.25f, true, 0.25f}, Opacity_Case{"one", 1.0f, true, 1.0f},
        Opacity_Case{"above_one", 1.5f, true, 1.0f}, Opacity_Case{"infinity", inf, true, 1.0f}),
    zoz7::test::Case_Name());

// ---- Lit samples -------------------------------------------------------------------

TEST_F(Complex_Shade, ColourAlphaPlaysNoPartAndNoColourMeansTheDiffuseColour) {
    // N = L = V = (0,0,1): d = 1, so the diffuse term is B itself; the
    // highlight multiplies a zero specular colour.
    lights.add(directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}));
    data().specular_color = {0.0f, 0.0f, 0.0f};
    for (float alpha : {0.0f, 0.3f, -1.0f, nan}) {
        OL_RGBA const color{0.25f, 0.5f, 0.75f, alpha};
        EXPECT_EQ(bits(shade(&up, &color)), bits4(0.25f, 0.5f, 0.75f, 1.0f)) << alpha;
    }
    data().diffuse_color = {0.125f, 0.375f, 0.625f};
    EXPECT_EQ(bits(shade(&up)), bits4(0.125f, 0.375f, 0.625f, 1.0f));
}

TEST_F(Complex_Shade, EmptyLightListGivesTheClampedEmission) {
    data().emission_color = {0.25f, 1.5f, nan};
    data().opacity = 0.5f;
    EXPECT_EQ(bits(shade(&up, &white)), bits4(0.25f, 1.0f, 0.0f, 0.5f));
    EXPECT_TRUE(log.calls.empty()) << "the camera already had data";
}

TEST_F(Complex_Shade, LightsFacingAwayOrEdgeOnAddNothingToTheEmission) {
    // With V = (-1, 0, 1) a light along x would earn a highlight, R = (-1,0,0)
    // and R·V = 1, if its zero or NaN N·L were let through.
    scene.set_camera({-1.0f, 0.0f, 1.0f});
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}));   // N·L = 0
    lights.add(directional({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, -1.0f}));  // N·L < 0
    lights.add(directional({1.0f, 1.0f, 1.0f}, {nan, 0.0f, 1.0f}));    // N·L NaN
    data().emission_color = {0.125f, 0.25f, 0.5f};
    EXPECT_EQ(bits(shade(&up, &white)), bits4(0.125f, 0.25f, 0.5f, 1.0f));
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(Complex_Shade, AmbientLightsMultiplyTheAmbientColourWhateverTheNormal) {
    // emission + Lc ⊙ ambient = (0.125, 0, 0.5) + (0.5, 1, 2) ⊙ (0.5, 0.25, 0.125)
    // = (0.375, 0.25, 0.75). The base colour 2 would give 1 everywhere.
    data().emission_color = {0.125f, 0.0f, 0.5f};
    data().ambient_color = {0.5f, 0.25f, 0.125f};
    OL_RGBA const color{2.0f, 2.0f, 2.0f, 1.0f};
    for (OL_Vector const normal :
         {OL_Vector{0, 0, 1}, OL_Vector{0, 0, -1}, OL_Vector{1, 0, 0}, OL_Vector{nan, nan, nan}}) {
        for (OL_Vector const direction : {OL_Vector{0, 0, 0}, OL_Vector{m0, 0, 0},
                                          OL_Vector{nan, nan, nan}, OL_Vector{m0, nan, 0}}) {
            stand_in::Light_List one;
            one.add(OL_Light_Sample{{0.5f, 1.0f, 2.0f}, direction, 0.0f});
            scene.set_lights(&one);
            EXPECT_EQ(bits(shade(&normal, &color)), bits4(0.375f, 0.25f, 0.75f, 1.0f))
                << "normal " << normal.x << " " << normal.y << " " << normal.z << ", direction "
                << direction.x << " " << direction.y << " " << direction.z;
        }
    }
    scene.set_lights(&lights);
}

TEST_F(Complex_Shade, DirectionalLightAddsDiffuseThenSpecularToTheEmission) {
    // N = (0,0,1), L = (0, 0.5, 0.5): N·L = 0.5 = d. R = (0, -0.5, 0.5);
    // V = (0, -0.5, 1): R·V = 0.75, exponent 2: w = 0.5625.
    //   emission                      (-0.5, 0.0625, 0.03125)
    //   diffuse (B ⊙ Lc) × d, B = (2, 0.5, 1) unclamped:  (1, 0.125, 0.125)
    //   specular (Lc ⊙ (0.5, 1, 2)) × w:  (0.28125, 0.28125, 0.28125)
    //   sum                           (0.78125, 0.46875, 0.4375)
    // The ambient colour, which no ambient light reaches, must not enter.
    scene.set_camera({0.0f, -0.5f, 1.0f});
    OL_Light_Sample sample = directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f});
    sample.reserved = nan;  // read by no material
    lights.add(sample);
    data().specular_exponent = 2.0f;
    data().specular_color = {0.5f, 1.0f, 2.0f};
    data().emission_color = {-0.5f, 0.0625f, 0.03125f};
    data().ambient_color = {1.0f, 1.0f, 1.0f};
    data().opacity = 0.75f;
    OL_RGBA const color{2.0f, 0.5f, 1.0f, 0.0f};
    EXPECT_EQ(bits(shade(&up, &color)), bits4(0.78125f, 0.46875f, 0.4375f, 0.75f));
}

TEST_F(Complex_Shade, PowerStaysInDouble) {
    // R·V = 0.75 as above, exponent 0.5: each colour times w = sqrt(0.75) is
    // rounded once, with w itself never rounded to float.
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(directional({0.3f, 0.7f, 0.6f}, {0.0f, 0.5f, 0.5f}));
    data().specular_exponent = 0.5f;
    double const w = zoz7::test::platform_pow(0.75, 0.5);  // the runtime's own pow
    auto term = [&](float c) { return static_cast<float>(static_cast<double>(c) * w); };
    float const w_rounded = static_cast<float>(w);
    ASSERT_NE(bits(term(0.3f)), bits(0.3f * w_rounded)) << "the case tells the two apart";
    EXPECT_EQ(bits(shade(&up, &black)), bits4(term(0.3f), term(0.7f), term(0.6f), 1.0f));
}

class Complex_Highlight_Threshold
    : public zoz7::test::Highlight_Threshold_Test<OL_Complex_Material, OL_Complex_Material_Data> {};

TEST_P(Complex_Highlight_Threshold, NeedsRDotVAboveTheSinglePrecisionMillionth) {
    expect_a_highlight_only_above_the_threshold();
}

INSTANTIATE_TEST_SUITE_P(Values, Complex_Highlight_Threshold,
                         ::testing::ValuesIn(zoz7::test::highlight_threshold_cases),
                         zoz7::test::Case_Name());

TEST_F(Complex_Shade, ExponentZeroAddsTheFullSpecularColourBesidesTheDiffuse) {
    // d = 0.5 and R·V = 0.75 as above; w = 0.75^0 = 1.
    // diffuse (0.5 ⊙ Lc) × 0.5 = (0.25, 0.125, 0.0625), specular Lc ⊙ 0.5 =
    // (0.5, 0.25, 0.125): sum (0.75, 0.375, 0.1875).
    scene.set_camera({0.0f, -0.5f, 1.0f});
    lights.add(directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f}));
    data().specular_exponent = 0.0f;
    data().specular_color = {0.5f, 0.5f, 0.5f};
    OL_RGBA const gray{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(bits(shade(&up, &gray)), bits4(0.75f, 0.375f, 0.1875f, 1.0f));
}

TEST_F(Complex_Shade, LitSumIsClampedBothWays) {
    // Two ambient lights of 1: 2 × (0.75, -0.25, 0.25) = (1.5, -0.5, 0.5).
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    lights.add(ambient({1.0f, 1.0f, 1.0f}));
    data().ambient_color = {0.75f, -0.25f, 0.25f};
    EXPECT_EQ(bits(shade(&up, &white)), bits4(1.0f, 0.0f, 0.5f, 1.0f));
}

TEST_F(Complex_Shade, DiffuseProductIsRoundedBeforeTheSum) {
    // The sum starts at emission -1; then B ⊙ Lc = c = 1 + 2^-12 and
    // d = N·L = c: c × c = 1 + 2^-11 + 2^-24 rounds (a tie, to even) to
    // 1 + 2^-11, so the sum is 2^-11. Fused into the addition it would keep
    // 2^-11 + 2^-24. The highlight multiplies a zero specular colour.
    float const c = 0x1.001p0f;
    lights.add(directional({c, c, c}, {0.0f, 0.0f, c}));
    data().emission_color = {-1.0f, -1.0f, -1.0f};
    data().specular_color = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(bits(shade(&up, &white)), bits4(0x1p-11f, 0x1p-11f, 0x1p-11f, 1.0f));
}

TEST_F(Complex_Shade, LightsAreCalledInOrderWithTheOrientedNormal) {
    OL_Parameter parameters[2]{};
    expect_each_light_called_in_order(parameters, -7);
}

// ---- Orientation -------------------------------------------------------------------

class Complex_Orientation
    : public zoz7::test::Orientation_Test<OL_Complex_Material, OL_Complex_Material_Data> {};

TEST_P(Complex_Orientation, HandsTheLightsTheOrientedNormal) {
    expect_the_lights_get_the_oriented_normal();
}

INSTANTIATE_TEST_SUITE_P(
    Normals, Complex_Orientation,
    ::testing::ValuesIn(zoz7::test::orientation_cases({
        // Each dot product in its own grouping. In (p + q) + r with p = ±small,
        // q = ±big, r = ∓big, small is lost in p + q and the sum is 0, where
        // either other pairing keeps small (big - small is exact in double).
        // The *_small cases then check the path that a sum of ±small takes;
        // they rule out only the pairing that adds small to a big of its own
        // sign first.
        // V·f = (V.y f.y + V.x f.x) + V.z f.z = (-small - big) + big = 0: kept,
        // and F·n = big keeps n.
        {"facing_grouping_zero", {1, 1, 1}, {0, 0, 1}, true, {-big, -small, big}, {0, 0, 1}},
        // V·f = (big - big) - small = -small: F = (big, -big, small), and
        // F·n = small keeps n. Pairing x with z first gives 0, keeps f and
        // turns n.
        {"facing_grouping_small", {1, 1, 1}, {0, 0, 1}, true, {-big, big, -small}, {0, 0, 1}},
        // F = V = (1,1,1). F·n = (F.z n.z + F.y n.y) + n.x F.x
        // = (small + big) - big = 0: turned.
        {"agreement_grouping_zero", {1, 1, 1}, {-big, big, small}, false, {}, {big, -big, -small}},
        // F·n = (big - big) + small = small: kept. Pairing x with z first
        // gives 0 and turns it.
        {"agreement_grouping_small", {1, 1, 1}, {small, -big, big}, false, {}, {small, -big, big}},
    })),
    zoz7::test::Case_Name());

// ---- Grouping of N·L and R·V ---------------------------------------------------------

struct Grouping_Case {
    char const* name;
    OL_Vector camera;
    OL_Vector normal;
    OL_Vector light;
    float base;      // gray base colour
    float specular;  // gray specular colour
    float expected;  // gray result
};

class Complex_Grouping
    : public zoz7::test::Shading_Test<OL_Complex_Material, OL_Complex_Material_Data>,
      public ::testing::WithParamInterface<Grouping_Case> {};

TEST_P(Complex_Grouping, GivesTheSumOfItsOwnPairing) {
    Grouping_Case const& c = GetParam();
    scene.set_camera(c.camera);
    lights.add(directional({1.0f, 1.0f, 1.0f}, c.light));
    data().specular_color = {c.specular, c.specular, c.specular};
    data().specular_exponent = 1.0f;
    OL_RGBA const color{c.base, c.base, c.base, 1.0f};
    EXPECT_EQ(bits(shade(&c.normal, &color)), bits4(c.expected, c.expected, c.expected, 1.0f));
}

INSTANTIATE_TEST_SUITE_P(
    Products, Complex_Grouping,
    ::testing::Values(
        // V = F = N = (1,1,1), white base, no highlight colour: the result is
        // the diffuse term d. N·L = (L.z N.z + L.y N.y) + L.x N.x.
        // (big + small) - big = 0: no light. Either other pairing, the basic
        // textured (L.x N.x + L.z N.z) + L.y N.y among them, gives small.
        Grouping_Case{"incidence_zero", {1, 1, 1}, {1, 1, 1}, {-big, small, big}, 1.0f, 0.0f, 0.0f},
        // (-big + big) + small = small = d; the basic textured pairing gives
        // (small + big) - big = 0.
        Grouping_Case{
            "incidence_small", {1, 1, 1}, {1, 1, 1}, {small, -big, big}, 1.0f, 0.0f, small},
        // N = (0,0,1), L = (1,-1,1): d = 1, R = (-1, 1, 1); black base,
        // exponent 1: the result is the highlight s, or 0.
        // R·V = (R.z V.z + R.y V.y) + R.x V.x with V = (big, big, small):
        // (small + big) - big = 0, no highlight; either other pairing gives
        // small.
        Grouping_Case{"highlight_zero", {big, big, small}, {0, 0, 1}, {1, -1, 1}, 0.0f, 1.0f, 0.0f},
        // V = (-small, -big, big): (big - big) + small = small, above 1e-6;
        // pairing x with z first gives 0. F = V and F·n = big keep N = n.
        Grouping_Case{
            "highlight_small", {-small, -big, big}, {0, 0, 1}, {1, -1, 1}, 0.0f, 1.0f, small}),
    zoz7::test::Case_Name());

// ---- Cost ------------------------------------------------------------------------------

TEST_F(Complex_Shade, AllocatesNothingAndTakesNoLock) {
    lights.add(ambient({0.25f, 0.25f, 0.25f}));
    lights.add(directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.5f}));
    data().diffuse_color = {1.0f, 1.0f, 1.0f};
    data().ambient_color = {1.0f, 1.0f, 1.0f};
    OL_Parameter parameters[2]{};
    EXPECT_GT(shade_expecting_no_cost(&up, parameters, 2).r, 0.0f);
}

}  // namespace
