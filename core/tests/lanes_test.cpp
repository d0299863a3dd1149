// The lanes keep each value's bits, round each operation once, and keep a
// colour's fourth lane at 0.
#include "core/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/support.h"

namespace {

using zoz7::lanes::Double2;
using zoz7::lanes::Float4;
using zoz7::test::bits;
using zoz7::test::Bits4;
using zoz7::test::float_from_bits;

constexpr float inf = std::numeric_limits<float>::infinity();
float const nan = std::numeric_limits<float>::quiet_NaN();

Bits4 lane_bits(Float4 v) { return {bits(v[0]), bits(v[1]), bits(v[2]), bits(v[3])}; }
Bits4 lane_bits4(float a, float b, float c, float d) {
    return {bits(a), bits(b), bits(c), bits(d)};
}

// What the compiler cannot see through, so that no case is folded at
// compile time and every operation happens in the lanes.
template <class T>
T hidden(T x) {
    T volatile v = x;
    return v;
}

TEST(Lane_Arithmetic, SumRoundsToSinglePrecision) {
    Float4 sum = zoz7::lanes::from(OL_Color{1.0f, 0.0f, 0.0f});
    sum += zoz7::lanes::from(OL_Color{hidden(1e-8f), 0.0f, 0.0f});
    EXPECT_EQ(lane_bits(sum), lane_bits4(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Lane_Arithmetic, ProductAndSumAreRoundedApart) {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the product rounds (a tie, to even)
    // to 1 + 2^-11, so adding -1 leaves 2^-11. A fused multiply-add would
    // keep the 2^-24.
    float const c = hidden(0x1.001p0f);
    Float4 sum = zoz7::lanes::from(OL_Color{-1.0f, -1.0f, -1.0f});
    sum += zoz7::lanes::from(OL_Color{c, c, c}) * zoz7::lanes::weight(c);
    EXPECT_EQ(lane_bits(sum), lane_bits4(0x1p-11f, 0x1p-11f, 0x1p-11f, 0.0f));
}

TEST(Lane_Arithmetic, DifferenceAndScale) {
    Float4 const d =
        Float4{1.0f, 0.0f, hidden(0x1p-30f), 0.0f} - Float4{hidden(0x1p-30f), -0.0f, 1.0f, 0.0f};
    EXPECT_EQ(lane_bits(d), lane_bits4(1.0f, 0.0f, -1.0f, 0.0f));
    Float4 const s = hidden(0.5f) * Float4{2.0f, -3.0f, 0.0f, -0.0f};
    EXPECT_EQ(lane_bits(s), lane_bits4(1.0f, -1.5f, 0.0f, -0.0f));
}

TEST(Lane_Arithmetic, ScaleByDoubleRoundsEachProductOnce) {
    // The double product rounds to 0x1.75b286p0f; rounding the weight to a
    // float first would give 0x1.75b288p0f.
    float const c = 0x1.3e3f4p0f;
    double const w = hidden(0x1.2c9ac506aaf31p0);
    Float4 const scaled = zoz7::lanes::scaled(zoz7::lanes::from(OL_Color{c, 3.0f, 0.0f}), w);
    EXPECT_EQ(lane_bits(scaled),
              lane_bits4(0x1.75b286p0f, static_cast<float>(3.0 * w), 0.0f, 0.0f));

    // 3 × (1/3 in double) is just below 1 in double and rounds to 1.0f.
    Float4 const third =
        zoz7::lanes::scaled(zoz7::lanes::from(OL_Color{3.0f, 1.0f, -0.0f}), hidden(1.0 / 3.0));
    EXPECT_EQ(lane_bits(third), lane_bits4(1.0f, static_cast<float>(1.0 / 3.0), -0.0f, 0.0f));
}

TEST(Lane_Arithmetic, TheFourthLaneStaysZeroWhateverTheWeight) {
    Float4 const c = zoz7::lanes::from(OL_Color{1.0f, 0.5f, -2.0f});
    EXPECT_EQ(lane_bits(zoz7::lanes::scaled(c, hidden(static_cast<double>(inf)))),
              lane_bits4(inf, inf, -inf, 0.0f));
    float const w = hidden(inf);
    EXPECT_EQ(lane_bits(zoz7::lanes::scaled(c, w)), lane_bits4(inf, inf, -inf, 0.0f));
    EXPECT_EQ(lane_bits(zoz7::lanes::weight(w)), lane_bits4(inf, inf, inf, 0.0f));
}

TEST(Lane_Moves, LightColourKeepsEveryBitAndClearsTheFourthLane) {
    OL_Light_Sample const s{
        {float_from_bits(0x7fa00001), -0.0f, float_from_bits(0xffc12345)}, {nan, 1.0f, 2.0f}, 3.0f};
    EXPECT_EQ(lane_bits(zoz7::lanes::light_color(s)),
              (Bits4{0x7fa00001u, bits(-0.0f), 0xffc12345u, 0u}));
}

TEST(Lane_Moves, DirectionsTurnFourSamplesIntoColumns) {
    OL_Light_Sample samples[4];
    for (int k = 0; k < 4; ++k) {
        // Distinct bits in every place, a signalling NaN and -0 among them;
        // the colour and the seventh float must not leak in.
        auto const u = static_cast<std::uint32_t>(k);
        samples[k] = {{1.0f, 2.0f, 3.0f},
                      {float_from_bits(0x7fa00000u + u), -static_cast<float>(k),
                       float_from_bits(0x3f800000u + u)},
                      nan};
    }
    zoz7::lanes::Directions const all = zoz7::lanes::directions(samples);
    EXPECT_EQ(lane_bits(all.x), (Bits4{0x7fa00000u, 0x7fa00001u, 0x7fa00002u, 0x7fa00003u}));
    EXPECT_EQ(lane_bits(all.y), lane_bits4(-0.0f, -1.0f, -2.0f, -3.0f));
    EXPECT_EQ(lane_bits(all.z), (Bits4{0x3f800000u, 0x3f800001u, 0x3f800002u, 0x3f800003u}));
}

TEST(Lane_Moves, WideningIsExactAndRoundingIsToNearestEven) {
    float const t = std::numeric_limits<float>::denorm_min();
    Float4 const v{hidden(0x1.fffffep127f), -t, -0.0f, 0x1.000002p0f};
    Double2 const lo = zoz7::lanes::low(v);
    Double2 const hi = zoz7::lanes::high(v);
    EXPECT_EQ(bits(lo[0]), bits(0x1.fffffep127));
    EXPECT_EQ(bits(lo[1]), bits(-static_cast<double>(t)));
    EXPECT_EQ(bits(hi[0]), bits(-0.0));
    EXPECT_EQ(bits(hi[1]), bits(0x1.000002p0));

    // Halfway between floats: ties go to even; beyond the largest float,
    // infinity.
    Float4 const r = zoz7::lanes::rounded(Double2{hidden(1.0 + 0x1p-24), 1.0 + 3 * 0x1p-24},
                                          Double2{hidden(1e300), -1e300});
    EXPECT_EQ(lane_bits(r), lane_bits4(1.0f, 0x1.000004p0f, inf, -inf));
}

TEST(Lane_Moves, AboveIsStrictNaNIsNeverAboveAndBitKIsLaneK) {
    double const t = hidden(static_cast<double>(1e-6f));
    EXPECT_EQ(zoz7::lanes::above(Double2{std::nextafter(t, 1.0), t},
                                 Double2{static_cast<double>(nan), 2.0}, t),
              0b1001u);
    EXPECT_EQ(zoz7::lanes::above(Double2{-0.0, 0.0}, Double2{1.0, -1.0}, hidden(0.0)), 0b0100u);
}

}  // namespace
