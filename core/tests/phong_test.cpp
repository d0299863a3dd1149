// The shared lit path over light lists of every length around the size of
// the groups it takes lights in: each light called once, in list order,
// with the oriented normal, and each light's terms added in list order.
#include "core/phong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using zoz7::test::bits;
using zoz7::test::bits3;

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
    using Power = double;
};

// Other groupings, and the power rounded to a float.
struct Float_Power_Model {
    template <class T>
    static T facing(T x, T y, T z) {
        return (y + z) + x;
    }
    template <class T>
    static T incidence(T x, T y, T z) {
        return (z + y) + x;
    }
    using Power = float;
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

class Phong_Lights : public zoz7::test::Host_Test, public ::testing::WithParamInterface<int> {};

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
        zoz7::Float_Environment environment;
        sum = zoz7::phong<Test_Model>(scene.rendition(), lights.list(), n, &point, parameters,
                                      nullptr, terms, environment, trace);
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
        EXPECT_EQ(step.highlit, i % 4 == 2);
        EXPECT_EQ(bits(step.sum), bits(expected_sum(i)));
    }
    OL_Color const last = count == 0 ? OL_Color{0.0f, 0.0f, 0.0f} : expected_sum(count - 1);
    EXPECT_EQ(bits(sum), bits(last));
}

// Around one and two groups of lights, whatever their size up to 16.
INSTANTIATE_TEST_SUITE_P(Counts, Phong_Lights,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33));

// A highlight needs R·V above the float nearest one millionth, compared in
// double, whether the lights are worked out one at a time or four at a time.
// With N = (0, 0, 1), L = (a, 0, c) and V = (1e-15, 0, 1), R·V is c - a·1e-15.
TEST(Phong_Highlight, ThresholdIsTheFloatNearestOneMillionthAloneOrInFours) {
    float const threshold = 1e-6f;  // 9.99999997e-7, below the double 1e-6
    struct Case {
        OL_Vector direction;
        bool highlit;
    };
    Case const cases[] = {
        {{0.0f, 0.0f, threshold}, false},                        // equal to it
        {{0.0f, 0.0f, std::nextafter(threshold, 0.0f)}, false},  // below
        {{-1.0f, 0.0f, threshold}, true},                        // above it, below 1e-6
        {{0.0f, 0.0f, std::nextafter(threshold, 1.0f)}, true},   // the next float up
    };
    OL_Vector const n{0.0f, 0.0f, 1.0f};
    OL_Point const point{0.0f, 0.0f, 0.0f};
    zoz7::Phong_Terms const terms{
        {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1.0f};
    for (Case const& c : cases) {
        for (int copies : {1, 8, 11}) {
            SCOPED_TRACE("L (" + std::to_string(c.direction.x) + ", 0, " +
                         std::to_string(c.direction.z) + "), " + std::to_string(copies) +
                         " lights");
            stand_in::Scene scene;
            scene.set_camera({1e-15f, 0.0f, 1.0f});
            stand_in::Light_List lights;
            for (int i = 0; i < copies; ++i) {
                lights.add(stand_in::directional({1.0f, 1.0f, 1.0f}, c.direction));
            }
            scene.set_lights(&lights);
            Steps trace;
            zoz7::Float_Environment environment;
            zoz7::phong<Test_Model>(scene.rendition(), lights.list(), n, &point, nullptr, nullptr,
                                    terms, environment, trace);
            ASSERT_EQ(trace.steps.size(), static_cast<std::size_t>(copies));
            for (zoz7::Light_Step const& step : trace.steps) {
                EXPECT_GT(step.incidence, 0.0);
                EXPECT_EQ(step.highlit, c.highlit) << "R·V " << step.highlight;
            }
        }
    }
}

// The lit path against the same rules taken one light at a time in plain
// floats and doubles, over random lights that take every path: ambient,
// behind, edge-on, lit with and without a highlight, with infinities, NaNs,
// zeros of both signs and subnormals among them.
struct Reference_Light {
    bool ambient = false;
    bool lit = false;
    bool highlit = false;
    OL_Color ambient_term{};
    double incidence = 0.0;
    float d = 0.0f;
    OL_Color diffuse_term{};
    OL_Vector reflection{};
    double highlight = 0.0;
    double power = 0.0;
    OL_Color specular_term{};
    OL_Color sum{};
};

template <class Model>
std::vector<Reference_Light> one_light_at_a_time(std::vector<OL_Light_Sample> const& samples,
                                                 OL_Vector n, OL_Vector v,
                                                 zoz7::Phong_Terms const& t) {
    std::vector<Reference_Light> out;
    OL_Color sum = t.start;
    auto add = [&](OL_Color const& term) {
        sum = {sum.r + term.r, sum.g + term.g, sum.b + term.b};
    };
    for (OL_Light_Sample const& s : samples) {
        Reference_Light x;
        OL_Color const c = s.light_color;
        OL_Vector const l = s.light_direction;
        auto zero = [](float a) { return !(a < 0.0f) && !(a > 0.0f); };
        x.ambient = zero(l.x) && zero(l.y) && zero(l.z);
        if (x.ambient) {
            x.ambient_term = {c.r * t.ambient.r, c.g * t.ambient.g, c.b * t.ambient.b};
            add(x.ambient_term);
        } else {
            x.incidence = Model::incidence(zoz7::product(l.x, n.x), zoz7::product(l.y, n.y),
                                           zoz7::product(l.z, n.z));
            x.lit = x.incidence > 0.0;
        }
        if (x.lit) {
            float const d = static_cast<float>(x.incidence);
            x.d = d;
            x.diffuse_term = {c.r * t.diffuse.r * d, c.g * t.diffuse.g * d, c.b * t.diffuse.b * d};
            add(x.diffuse_term);
            OL_Vector const r{2.0f * n.x * d - l.x, 2.0f * n.y * d - l.y, 2.0f * n.z * d - l.z};
            x.reflection = r;
            x.highlight =
                (zoz7::product(r.z, v.z) + zoz7::product(r.y, v.y)) + zoz7::product(r.x, v.x);
            x.highlit = x.highlight > static_cast<double>(1e-6f);
        }
        if (x.highlit) {
            auto const w = static_cast<typename Model::Power>(
                zoz7::test::platform_pow(static_cast<double>(static_cast<float>(x.highlight)),
                                         static_cast<double>(t.exponent)));
            x.power = static_cast<double>(w);
            auto term = [&](float a, float b) {
                return static_cast<float>(static_cast<double>(a * b) * static_cast<double>(w));
            };
            x.specular_term = {term(c.r, t.specular.r), term(c.g, t.specular.g),
                               term(c.b, t.specular.b)};
            add(x.specular_term);
        }
        x.sum = sum;
        out.push_back(x);
    }
    return out;
}

// Which NaN an operation on two NaNs gives is the processor's choice; every
// other value must match bit for bit.
::testing::AssertionResult same(double a, double b) {
    if ((std::isnan(a) && std::isnan(b)) || bits(a) == bits(b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a << " is not " << b;
}
::testing::AssertionResult same(OL_Color const& a, OL_Color const& b) {
    for (auto [p, q] : {std::pair{a.r, b.r}, std::pair{a.g, b.g}, std::pair{a.b, b.b}}) {
        if (!same(static_cast<double>(p), static_cast<double>(q))) {
            return ::testing::AssertionFailure()
                   << "(" << a.r << ", " << a.g << ", " << a.b << ") is not (" << b.r << ", " << b.g
                   << ", " << b.b << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

class Random_Floats {
public:
    explicit Random_Floats(unsigned seed) : engine_(seed) {}

    // Mostly of a size that lights a sample, now and then one of the edges.
    float any() {
        static float const edges[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      zoz7::test::float_from_bits(0xffc12345),
                                      std::numeric_limits<float>::denorm_min(),
                                      -std::numeric_limits<float>::min(),
                                      std::numeric_limits<float>::max(),
                                      1e-6f,
                                      1e20f,
                                      1e-20f};
        if (std::uniform_int_distribution<int>(0, 19)(engine_) == 0) {
            return edges[std::uniform_int_distribution<std::size_t>(0,
                                                                    std::size(edges) - 1)(engine_)];
        }
        return std::uniform_real_distribution<float>(-1.5f, 1.5f)(engine_);
    }
    OL_Vector vector() { return {any(), any(), any()}; }
    OL_Color color() { return {any(), any(), any()}; }

    // Ambient now and then: components of zero, either sign, or NaN.
    OL_Vector direction() {
        if (std::uniform_int_distribution<int>(0, 7)(engine_) != 0) {
            return vector();
        }
        static float const none[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
        auto pick = [&] { return none[std::uniform_int_distribution<int>(0, 2)(engine_)]; };
        return {pick(), pick(), pick()};
    }
    float exponent() {
        static float const exponents[] = {0.0f, 0.5f, 1.0f, 12.5f, 100.0f, 1e6f, -3.0f};
        return exponents[std::uniform_int_distribution<std::size_t>(
            0, std::size(exponents) - 1)(engine_)];
    }
    int count() { return std::uniform_int_distribution<int>(0, 40)(engine_); }

private:
    std::mt19937 engine_;
};

template <class Model>
class Lit_Path_Lanes : public zoz7::test::Host_Test {};

using Models = ::testing::Types<Test_Model, Float_Power_Model>;
TYPED_TEST_SUITE(Lit_Path_Lanes, Models);

TYPED_TEST(Lit_Path_Lanes, GiveWhatOneLightAtATimeGives) {
    Random_Floats random(20261223);
    OL_Point const point{0.0f, 0.0f, 0.0f};
    for (int trial = 0; trial < 2000; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        stand_in::Scene scene;
        OL_Vector const v = random.vector();
        scene.set_camera(v);
        stand_in::Light_List lights;
        std::vector<OL_Light_Sample> samples(static_cast<std::size_t>(random.count()));
        for (OL_Light_Sample& s : samples) {
            s = {random.color(), random.direction(), random.any()};
            lights.add(s);
        }
        scene.set_lights(&lights);
        zoz7::Phong_Terms const terms{random.color(), random.color(), random.color(),
                                      random.color(), random.exponent()};
        OL_Vector const normal = random.vector();
        OL_Vector const face = random.vector();
        OL_Vector const* face_normal = trial % 2 == 0 ? &face : nullptr;

        Steps trace;
        zoz7::Float_Environment environment;
        OL_Color const sum =
            zoz7::phong<TypeParam>(scene.rendition(), lights.list(), normal, &point, nullptr,
                                   face_normal, terms, environment, trace);
        OL_Vector const n =
            zoz7::oriented_normal(zoz7::oriented_face_normal<TypeParam>(v, face_normal), normal);
        std::vector<Reference_Light> const expected =
            one_light_at_a_time<TypeParam>(samples, n, v, terms);

        ASSERT_EQ(trace.steps.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE("light " + std::to_string(k));
            zoz7::Light_Step const& step = trace.steps[k];
            Reference_Light const& x = expected[k];
            ASSERT_EQ(step.index, static_cast<int>(k));
            ASSERT_EQ(bits(step.sample.light_color), bits(samples[k].light_color));
            ASSERT_EQ(step.ambient, x.ambient);
            ASSERT_EQ(step.highlit, x.highlit);
            ASSERT_TRUE(same(step.ambient_term, x.ambient_term));
            ASSERT_TRUE(same(step.incidence, x.incidence));
            ASSERT_TRUE(same(step.diffuse_term, x.diffuse_term));
            ASSERT_TRUE(same(step.specular_term, x.specular_term));
            if (x.lit) {
                ASSERT_EQ(bits(step.d), bits(x.d));
                ASSERT_TRUE(same(OL_Color{step.reflection.x, step.reflection.y, step.reflection.z},
                                 OL_Color{x.reflection.x, x.reflection.y, x.reflection.z}));
                ASSERT_TRUE(same(step.highlight, x.highlight));
            }
            if (x.highlit) {
                ASSERT_TRUE(same(step.power, x.power));
            }
            ASSERT_TRUE(same(step.sum, x.sum));
        }
        ASSERT_TRUE(same(sum, expected.empty() ? terms.start : expected.back().sum));
    }
}

}  // namespace
