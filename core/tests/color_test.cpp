/*
 * Checks colour and vector arithmetic down to single bits: clamping channels to 0..1, multiplying,
 * negating, and moving between float and double. One parameterized test runs the clamp over a
 * table of input and output pairs, and plain tests cover the rest. Results are mostly compared as
 * bits, because == makes a NaN unequal to itself and takes -0 for 0.
 */
#include "core/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/support.h"

namespace {

using zoz7::test::bits;
using zoz7::test::bits3;
using zoz7::test::bits4;
using zoz7::test::float_from_bits;

constexpr float inf = std::numeric_limits<float>::infinity();
float const nan = std::numeric_limits<float>::quiet_NaN();
// The direct neighbours of 1, 1 - 2^-24 and 1 + 2^-23: no float lies between them and 1, so they
// pin the upper bound exactly.
float const below_one = std::nextafter(1.0f, 0.0f);
float const above_one = std::nextafter(1.0f, 2.0f);
float const tiny = std::numeric_limits<float>::denorm_min();

struct Clamp_Case {
    float in;
    float out;
};

class Clamp_Channel : public ::testing::TestWithParam<Clamp_Case> {};

TEST_P(Clamp_Channel, KeepsOrReplacesEveryBit) {
    EXPECT_EQ(bits(zoz7::clamp_channel(GetParam().in)), bits(GetParam().out));
}

// A NaN of either sign and with any payload listed becomes +0, while -0 keeps its sign because it
// is not below zero.
INSTANTIATE_TEST_SUITE_P(
    Colour_Clamp, Clamp_Channel,
    ::testing::Values(Clamp_Case{nan, 0.0f}, Clamp_Case{-nan, 0.0f},
                      Clamp_Case{float_from_bits(0x7fa00001), 0.0f},  // signalling
                      Clamp_Case{float_from_bits(0xffc12345), 0.0f},  // negative, with payload
                      Clamp_Case{-inf, 0.0f}, Clamp_Case{-1.0f, 0.0f}, Clamp_Case{-tiny, 0.0f},
                      Clamp_Case{-0.0f, -0.0f}, Clamp_Case{0.0f, 0.0f}, Clamp_Case{tiny, tiny},
                      Clamp_Case{0.5f, 0.5f}, Clamp_Case{below_one, below_one},
                      Clamp_Case{1.0f, 1.0f}, Clamp_Case{above_one, 1.0f},
                      Clamp_Case{inf, 1.0f}));

TEST(Colour_Clamp, ClampsEachChannelOfAColourAlone) {
    OL_RGBA c{nan, -0.0f, 1.0f, inf};
    zoz7::clamp(c);
    EXPECT_EQ(bits(c), bits4(0.0f, -0.0f, 1.0f, 1.0f));

    OL_Color t{-inf, below_one, above_one};
    zoz7::clamp(t);
    EXPECT_EQ(bits(t), bits3(0.0f, below_one, 1.0f));
}

TEST(Colour_Arithmetic, RgbaProductIncludesAlpha) {
    OL_RGBA const p = zoz7::mul(OL_RGBA{1.0f, 2.0f, 3.0f, 0.5f}, OL_RGBA{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(bits(p), bits4(0.5f, 1.0f, 1.5f, 0.25f));
}

TEST(Vector_Arithmetic, NegationFlipsTheSignBitOnly) {
    // Computing 0 - v would give +0 for the first component, where a flipped sign gives -0.
    OL_Vector const v = zoz7::neg(OL_Vector{0.0f, 1.0f, -2.0f});
    EXPECT_EQ(bits(v), bits3(-0.0f, -1.0f, 2.0f));

    OL_Vector const w = zoz7::neg(OL_Vector{float_from_bits(0x7fa00001), nan, -0.0f});
    EXPECT_EQ(bits(w), (zoz7::test::Bits3{0xffa00001u, bits(-nan), bits(0.0f)}));
}

TEST(Vector_Arithmetic, ConversionFromDoubleRoundsToNearest) {
    OL_Vector const v = zoz7::to_single(OL_Point_D{0.1, 1e300, -1e300});
    EXPECT_EQ(bits(v), bits3(0.1f, inf, -inf));
    // Halfway between 1 and the next float: ties go to even.
    OL_Vector const tie = zoz7::to_single(OL_Point_D{1.0 + 0x1p-24, 1.0 + 3 * 0x1p-24, -0.0});
    // Floats just above 1 are 2^-23 apart. 1 + 2^-24 goes down to 1, and 1 + 3 × 2^-24 goes up to
    // 1 + 2^-22, each the neighbour with an even last bit.
    EXPECT_EQ(bits(tie), bits3(1.0f, 0x1.000004p0f, -0.0f));
}

TEST(Vector_Arithmetic, ProductOfTwoFloatsIsExact) {
    float const a = 0x1.fffffep0f;
    // (2 - 2^-23)^2 is 4 - 2^-21 + 2^-46, which fits a double's 53 bits; a product rounded to
    // float would lose the 2^-46.
    EXPECT_EQ(zoz7::product(a, a), 0x1.fffffc000002p1);
}

}  // namespace
