// The shared lit path over light lists of every length around the size of
// the groups it takes lights in: each light called once, in list order,
// with the oriented normal, and each light's terms added in list order.
#include "core/phong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/support.h"

namespace {

using zoz7_test::bits;
using zoz7_test::bits3;

// The basic textured material's groupings; the power in double.
struct Test_Model {
    template <class T>
    static T facing(T x, T y, T z) {
        return (y + x) + z;
    }
    template <class T>
    static T incidence(T x, T y, T z) {
        return (x + z) + y;
    }
    static double power(float s, float e) {
        return std::pow(static_cast<double>(s), static_cast<double>(e));
    }
};

struct Steps : zoz7::No_Trace {
    void light(zoz7::Light_Step const& step) { steps.push_back(step); }
    std::vector<zoz7::Light_Step> steps;
};

constexpr float tiny = 0x1p-30f;  // below half an ulp of 1: 1 + tiny == 1

// With N = V = (0, 0, 1), R·V is L.z, so light i is, by i % 4:
//   0  L = (1, 0, tiny): N·L = d = tiny, R·V = tiny, below 1e-6: diffuse c × tiny only
//   1  ambient: adds c ⊙ ambient = c
//   2  L = (0, 0, 1): d = 1, R = (0, 0, 1), R·V = 1, w = 1^5 = 1: adds c, then c again
//   3  L = (0, 0, -1): N·L = -1, adds nothing
// with c = (i + 1, 1, 0.5) and every material colour 1.
OL_Light_Sample sample(int i) {
    OL_Color const c{static_cast<float>(i + 1), 1.0f, 0.5f};
    switch (i % 4) {
        case 0:
            return stand_in::directional(c, {1.0f, 0.0f, tiny});
        case 1:
            return stand_in::ambient(c);
        case 2:
            return stand_in::directional(c, {0.0f, 0.0f, 1.0f});
        default:
            return stand_in::directional(c, {0.0f, 0.0f, -1.0f});
    }
}

// The lit sum after light i, worked out from the table above. Light 0's
// tiny diffuse term is the whole sum until light 1 adds whole numbers, which
// it then disappears into; every later sum is exact: of light j, kind 1 adds
// (j + 1, 1, 0.5) and kind 2 twice that.
OL_Color expected_sum(int i) {
    if (i == 0) return {tiny, tiny, 0.5f * tiny};
    OL_Color sum{0.0f, 0.0f, 0.0f};
    for (int j = 0; j <= i; ++j) {
        int const times = j % 4 == 1 ? 1 : j % 4 == 2 ? 2 : 0;
        sum.r += static_cast<float>(times * (j + 1));
        sum.g += static_cast<float>(times);
        sum.b += 0.5f * static_cast<float>(times);
    }
    return sum;
}

class Phong_Lights : public zoz7_test::Host_Test, public ::testing::WithParamInterface<int> {};

TEST_P(Phong_Lights, EachLightIsCalledOnceAndAddedInListOrder) {
    int const count = GetParam();
    stand_in::Scene scene;
    scene.set_camera({0.0f, 0.0f, 1.0f});
    stand_in::Light_List lights;
    std::vector<OL_Light_Data const*> added;
    for (int i = 0; i < count; ++i) {
        added.push_back(lights.add(sample(i)));
    }
    scene.set_lights(&lights);

    OL_Vector const n{0.0f, 0.0f, 1.0f};
    OL_Point const point{1.0f, 2.0f, 3.0f};
    OL_Parameter const parameters[1]{{0.25f, 0.5f}};
    zoz7::Phong_Terms const terms{
        {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 5.0f};
    stand_in::Call_Log log;
    Steps trace;
    OL_Color sum{};
    {
        stand_in::Recording recording(log);
        sum = zoz7::phong<Test_Model>(scene.rendition(), lights.list(), n, &point, parameters,
                                      nullptr, terms, trace);
    }

    ASSERT_EQ(log.calls.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(trace.steps.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("light " + std::to_string(i));
        auto const at = static_cast<std::size_t>(i);
        stand_in::Call const& call = log.calls[at];
        EXPECT_EQ(call.kind, stand_in::Call::Kind::illuminate);
        EXPECT_EQ(call.callee, added[at]);
        EXPECT_EQ(call.rendition, scene.rendition());
        EXPECT_EQ(bits(call.normal_value), bits3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(call.point, &point);
        EXPECT_EQ(call.parameters, parameters);

        zoz7::Light_Step const& step = trace.steps[at];
        EXPECT_EQ(step.index, i);
        EXPECT_EQ(bits(step.sample.light_color), bits(sample(i).light_color));
        EXPECT_EQ(step.ambient, i % 4 == 1);
        EXPECT_EQ(step.specular, i % 4 == 2);
        EXPECT_EQ(bits(step.sum), bits(expected_sum(i)));
    }
    OL_Color const last = count == 0 ? OL_Color{0.0f, 0.0f, 0.0f} : expected_sum(count - 1);
    EXPECT_EQ(bits(sum), bits(last));
}

// Around one and two groups of lights, whatever their size up to 16.
INSTANTIATE_TEST_SUITE_P(Counts, Phong_Lights,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33));

}  // namespace
