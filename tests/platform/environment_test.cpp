// The host's floating-point state is the host's. Whatever it runs with
// (flush-to-zero, denormals-are-zero, another rounding mode, exceptions
// unmasked, status flags of its own; on 32-bit x86 the x87 at another
// precision or rounding), shade gives the bits it gives in the state the
// model is written for, the host's calls run in the host's state, and the
// host finds its state as it left it, status flags included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"
#include "tests/support/shading.h"

namespace {

using stand_in::Float_State;
using zoz7::test::bits;

// MXCSR as the model wants it: every exception masked, to nearest, no
// flush-to-zero, no denormals-are-zero, no flags.
constexpr std::uint32_t model_mxcsr = 0x1F80;
constexpr std::uint32_t ftz = 0x8000;
constexpr std::uint32_t daz = 0x0040;
constexpr std::uint32_t round_down = 0x2000;
constexpr std::uint32_t round_up = 0x4000;
constexpr std::uint32_t toward_zero = 0x6000;
constexpr std::uint32_t invalid_mask = 0x0080;
constexpr std::uint32_t overflow_mask = 0x0400;
constexpr std::uint32_t invalid_flag = 0x0001;
constexpr std::uint32_t overflow_flag = 0x0008;
constexpr std::uint32_t precision_flag = 0x0020;
constexpr std::uint32_t mxcsr_flags = 0x003F;

// The x87's control word: exception masks in bits 0-5, precision in 8-9,
// rounding in 10-11; its status word's exception flags in bits 0-7.
constexpr std::uint16_t x87_precision_rounding = 0x0F00;
constexpr std::uint16_t x87_53_bits_to_nearest = 0x0200;
constexpr std::uint16_t x87_masks = 0x003F;
constexpr std::uint16_t x87_flags = 0x00FF;

void set_float_state(Float_State const& state) {
    __asm__ volatile("ldmxcsr %0" : : "m"(state.mxcsr) : "memory");
    std::uint32_t environment[7];
    __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment[0] = (environment[0] & ~0xFFFFu) | state.x87_control;
    environment[1] = (environment[1] & ~std::uint32_t{x87_flags}) | (state.x87_status & x87_flags);
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
}

bool same_state(Float_State const& a, Float_State const& b) {
    return a.mxcsr == b.mxcsr && a.x87_control == b.x87_control &&
           (a.x87_status & x87_flags) == (b.x87_status & x87_flags);
}

std::string describe(Float_State const& s) {
    char text[64];
    std::snprintf(text, sizeof text, "MXCSR %04x, x87 control %04x, status %02x",
                  static_cast<unsigned>(s.mxcsr), static_cast<unsigned>(s.x87_control),
                  static_cast<unsigned>(s.x87_status & x87_flags));
    return text;
}

// The test's own state, with the x87 as the model has it, and the state
// each case runs the host in.
Float_State model_state() {
    Float_State state = stand_in::float_state();
    state.mxcsr = model_mxcsr;
    state.x87_control =
        static_cast<std::uint16_t>((state.x87_control & ~(x87_precision_rounding | x87_masks)) |
                                   x87_53_bits_to_nearest | x87_masks);
    state.x87_status = 0;
    return state;
}

struct Host_Case {
    char const* name;
    std::uint32_t mxcsr;
    // The x87's precision and rounding bits (0x0F00), its masks cleared,
    // and its flags set; for 32-bit x86 only.
    std::uint16_t x87_precision_rounding_bits = x87_53_bits_to_nearest;
    std::uint16_t x87_unmasked = 0;
    std::uint16_t x87_flags_set = 0;
    // Whether the test may find that the state changes nothing: a runtime's
    // pow that takes the precision it needs (wine's at 64 bits) gives the
    // bits it gives at 53.
    bool may_change_nothing = false;

    Float_State state() const {
        Float_State s = model_state();
        s.mxcsr = mxcsr;
        s.x87_control =
            static_cast<std::uint16_t>((s.x87_control & ~(x87_precision_rounding | x87_unmasked)) |
                                       x87_precision_rounding_bits);
        s.x87_status = x87_flags_set;
        return s;
    }
};

void PrintTo(Host_Case const& c, std::ostream* out) { *out << c.name; }

std::vector<Host_Case> host_cases() {
    std::vector<Host_Case> cases{
        {"model", model_mxcsr},
        {"ftz", model_mxcsr | ftz},
        {"daz", model_mxcsr | daz},
        {"ftz_daz", model_mxcsr | ftz | daz},
        {"round_up", model_mxcsr | round_up},
        {"round_down", model_mxcsr | round_down},
        {"toward_zero", model_mxcsr | toward_zero},
        {"invalid_unmasked", model_mxcsr & ~invalid_mask},
        {"overflow_unmasked", model_mxcsr & ~overflow_mask},
        {"invalid_overflow_unmasked", model_mxcsr & ~(invalid_mask | overflow_mask)},
        // Flags of the host's own, all of them or a few under another
        // control: they stay, and none of the library's join them.
        {"host_flags_all", model_mxcsr | mxcsr_flags},
        {"host_flags_some_ftz_round_down", model_mxcsr | ftz | round_down | invalid_flag},
        {"everything",
         (model_mxcsr & ~(invalid_mask | overflow_mask)) | ftz | daz | round_up | overflow_flag},
    };
#if defined(__i386__)
    std::vector<Host_Case> const x87{
        {"x87_24_bits", model_mxcsr, 0x0000},
        {"x87_53_bits", model_mxcsr, 0x0200},
        {"x87_64_bits", model_mxcsr, 0x0300, 0, 0, true},
        {"x87_round_down", model_mxcsr, 0x0600},
        {"x87_round_up", model_mxcsr, 0x0A00},
        {"x87_toward_zero", model_mxcsr, 0x0E00},
        {"x87_exceptions_unmasked", model_mxcsr, 0x0200, 0x003F},
        {"x87_host_flags", model_mxcsr, 0x0200, 0, 0x0021},
        {"x87_everything", model_mxcsr | ftz | daz | toward_zero, 0x0C00, 0, 0x0010},
    };
    cases.insert(cases.end(), x87.begin(), x87.end());
#endif
    return cases;
}

// ---- Samples ---------------------------------------------------------------

struct Texture_Setting {
    OL_RGBA texel;
    bool blend;
    bool modulate;
};

enum class Camera_Kind { single_precision, double_precision, allocated };

struct Sample {
    int material;  // 0 basic textured, 1 complex, 2 complex textured
    OL_Color diffuse, ambient, specular, emission;
    float exponent, opacity;
    Texture_Setting textures[3];
    int texture_count;
    int indices[3];
    std::vector<OL_Light_Sample> lights;
    Camera_Kind camera;
    OL_Vector camera_vector;
    bool has_normal, has_face_normal, has_color;
    OL_Vector normal, face_normal;
    OL_RGBA color;
};

// Floats of every kind whose arithmetic the host's state could change:
// ordinary colours, subnormals and their neighbours, zeros of both signs,
// NaNs with payloads (quiet and signalling), huge values whose products
// overflow, and values with few bits whose products fall on ties.
class Float_Source {
public:
    explicit Float_Source(std::uint32_t seed) : random_(seed) {}

    float any() {
        switch (pick(20)) {
            case 0:
                return from_bits(sign() | pick_bits(1, 0x007FFFFF));  // subnormal
            case 1:
                return from_bits(sign() | 0x00800000 | pick_bits(0, 0x007FFFFF));  // least normal
            case 2:
                return from_bits(0x7FC00000 | pick_bits(0, 0x003FFFFF) | sign());  // quiet NaN
            case 3:
                return from_bits(0x7F800000 | pick_bits(1, 0x003FFFFF));  // signalling NaN
            case 4:
                return pick(2) == 0 ? -0.0f : 0.0f;
            case 5:
                return std::ldexp(unit(), 100 + pick(28)) * (pick(4) == 0 ? -1.0f : 1.0f);
            case 6:
                return std::ldexp(1.0f, -60 - pick(70));  // whose products are subnormal
            case 7:
                return 1.0f + std::ldexp(1.0f, -12);  // squared: a tie
            case 8:
                return 0.5f + std::ldexp(1.0f, -13);
            case 9:
                return -unit();
            default:
                return unit();
        }
    }
    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_); }
    // Mostly ordinary values, so that most samples are lit.
    float mostly_unit() { return pick(6) == 0 ? any() : unit(); }
    OL_Color color() { return {mostly_unit(), mostly_unit(), mostly_unit()}; }
    OL_Vector direction() {
        return {mostly_unit() - 0.5f, mostly_unit() - 0.5f, mostly_unit() + 0.25f};
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::uint32_t sign() { return pick(3) == 0 ? 0x80000000u : 0u; }
    std::uint32_t pick_bits(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
    }
    static float from_bits(std::uint32_t u) {
        float x;
        std::memcpy(&x, &u, sizeof x);
        return x;
    }

    std::mt19937 random_;
};

std::vector<Sample> samples() {
    Float_Source f(2026);
    std::vector<Sample> all;
    for (int i = 0; i < 240; ++i) {
        Sample s{};
        s.material = i % 3;
        s.diffuse = f.color();
        s.ambient = f.color();
        s.specular = f.color();
        s.emission = f.color();
        s.exponent = f.pick(8) == 0 ? f.any() : 0.5f + 100.0f * f.unit();
        s.opacity = f.pick(8) == 0 ? f.any() : 1.0f;
        s.texture_count = s.material == 0 ? 1 : s.material == 2 ? 3 : 0;
        for (int t = 0; t < s.texture_count; ++t) {
            s.textures[t] = {{f.mostly_unit(), f.mostly_unit(), f.mostly_unit(), f.mostly_unit()},
                             f.pick(2) == 0,
                             f.pick(2) == 0};
            s.indices[t] = f.pick(4);  // 3 selects no element
        }
        int const light_count = f.pick(5) == 0 ? 17 + f.pick(24) : f.pick(9);
        for (int k = 0; k < light_count; ++k) {
            s.lights.push_back(f.pick(6) == 0 ? stand_in::ambient(f.color())
                                              : stand_in::directional(f.color(), f.direction()));
        }
        s.camera = static_cast<Camera_Kind>(f.pick(3));
        s.camera_vector = f.direction();
        s.has_normal = f.pick(10) != 0;
        s.normal = f.direction();
        s.has_face_normal = f.pick(2) == 0;
        s.face_normal = f.direction();
        s.has_color = f.pick(2) == 0;
        s.color = {f.mostly_unit(), f.mostly_unit(), f.mostly_unit(), f.mostly_unit()};
        all.push_back(s);
    }
    // N·L = 1 + 2^-24 exactly, halfway between two floats.
    Sample tie{};
    tie.material = 1;
    tie.diffuse = tie.specular = tie.ambient = {0.75f, 0.75f, 0.75f};
    tie.exponent = 3.0f;
    tie.opacity = 1.0f;
    tie.lights.push_back(stand_in::directional({1.0f, 1.0f, 1.0f}, {0x1p-12f, 0.0f, 1.0f}));
    tie.camera_vector = {0.0f, 0.0f, 1.0f};
    tie.has_normal = true;
    tie.normal = {0x1p-12f, 0.0f, 1.0f};
    all.push_back(tie);
    // Products beyond the largest float, and a NaN of infinity times zero.
    Sample overflow = tie;
    overflow.diffuse = {0x1p100f, 0.0f, 0.5f};
    overflow.lights = {
        stand_in::directional({0x1p100f, zoz7::test::inf, 1.0f}, {0.0f, 0.0f, 1.0f})};
    overflow.normal = {0.0f, 0.0f, 1.0f};
    all.push_back(overflow);
    return all;
}

// A sample's objects on the stand-in host, built anew for each shade so that
// a camera without data is allocated by each.
class Built {
public:
    explicit Built(Sample const& s) : sample_(s) {
        for (OL_Light_Sample const& light : s.lights) {
            lights_.add(light);
        }
        scene_.set_lights(&lights_);
        OL_Point_D const v_d{static_cast<double>(s.camera_vector.x),
                             static_cast<double>(s.camera_vector.y),
                             static_cast<double>(s.camera_vector.z)};
        if (s.camera == Camera_Kind::allocated) {
            scene_.set_pending_camera(s.camera_vector, v_d);
        } else {
            scene_.set_camera(s.camera == Camera_Kind::single_precision
                                  ? OL_Precision::single_precision
                                  : OL_Precision::double_precision,
                              s.camera_vector, v_d);
        }
        OL_Texture textures[3];
        for (int t = 0; t < s.texture_count; ++t) {
            textures[t] = stand_in::fixed_texture(s.textures[t].texel, s.textures[t].blend,
                                                  s.textures[t].modulate);
        }
        if (s.material == 0) {
            auto& d = *static_cast<OL_Basic_Textured_Material_Data*>(basic_.data);
            d.diffuse_color = s.diffuse;
            d.specular_color = s.specular;
            d.specular_exponent = s.exponent;
            d.texture = textures[0];
        } else if (s.material == 1) {
            auto& d = *static_cast<OL_Complex_Material_Data*>(complex_.data);
            d.diffuse_color = s.diffuse;
            d.ambient_color = s.ambient;
            d.specular_color = s.specular;
            d.emission_color = s.emission;
            d.specular_exponent = s.exponent;
            d.opacity = s.opacity;
        } else {
            auto& d = *static_cast<OL_Complex_Textured_Material_Data*>(textured_.data);
            d.diffuse_color = s.diffuse;
            d.ambient_color = s.ambient;
            d.specular_color = s.specular;
            d.emission_color = s.emission;
            d.specular_exponent = s.exponent;
            d.opacity = s.opacity;
            d.texture = textures[0];
            d.specular_texture = textures[1];
            d.emission_texture = textures[2];
            d.texture_index = s.indices[0];
            d.specular_texture_index = s.indices[1];
            d.emission_texture_index = s.indices[2];
        }
    }

    OL_Material_Data const& data() const {
        return *(sample_.material == 0   ? basic_.data
                 : sample_.material == 1 ? complex_.data
                                         : textured_.data);
    }

    OL_RGBA shade() const {
        return data().shade(scene_.rendition(), sample_.has_normal ? &sample_.normal : nullptr,
                            &point_, sample_.has_color ? &sample_.color : nullptr, parameters_, 3,
                            sample_.has_face_normal ? &sample_.face_normal : nullptr);
    }

private:
    Sample const& sample_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    OL_Basic_Textured_Material basic_;
    OL_Complex_Material complex_;
    OL_Complex_Textured_Material textured_;
    OL_Point point_{1.0f, 2.0f, 3.0f};
    OL_Parameter parameters_[3]{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
};

// What a shade call did: its result and its calls of the host, each with
// the state the host's code ran in.
struct Outcome {
    zoz7::test::Bits4 result;
    std::string calls;
    std::vector<Float_State> seen;
    Float_State after;
};

// Shades the sample, built anew, in the host's state, and puts the test's
// own back at once, before anything else runs.
Outcome shade_in(Sample const& sample, Float_State const& host) {
    Built const built(sample);
    stand_in::Call_Log log;
    OL_RGBA result;
    Float_State after;
    Float_State const own = stand_in::float_state();
    {
        stand_in::Recording recording(log);
        set_float_state(host);
        result = built.shade();
        after = stand_in::float_state();
        set_float_state(own);
    }
    Outcome outcome{zoz7::test::bits(result), "", {}, after};
    for (stand_in::Call const& call : log.calls) {
        char text[128];
        std::snprintf(text, sizeof text, "%d %08x %08x %08x %d %d; ", static_cast<int>(call.kind),
                      static_cast<unsigned>(bits(call.normal_value.x)),
                      static_cast<unsigned>(bits(call.normal_value.y)),
                      static_cast<unsigned>(bits(call.normal_value.z)), call.parameter_count,
                      static_cast<int>(call.precision));
        outcome.calls += text;
        outcome.seen.push_back(call.seen);
    }
    return outcome;
}

class Host_Environment_Test : public zoz7::test::Host_Test,
                              public ::testing::WithParamInterface<Host_Case> {};

TEST_P(Host_Environment_Test, ShadesAsInTheModelsStateAndLeavesTheHostsAsItWas) {
    Float_State const host = GetParam().state();
    std::vector<Sample> const table = samples();
    int wrong = 0;
    int calls_wrong = 0;
    int host_calls = 0;
    int lit = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        Outcome const expected = shade_in(table[i], model_state());
        Outcome const got = shade_in(table[i], host);
        SCOPED_TRACE("sample " + std::to_string(i));
        if (got.result != expected.result && ++wrong <= 5) {
            ADD_FAILURE() << "other bits than in the model's state";
        }
        if (got.calls != expected.calls && ++calls_wrong <= 5) {
            ADD_FAILURE() << "other host calls:\n  " << got.calls << "\nnot\n  " << expected.calls;
        }
        EXPECT_TRUE(same_state(got.after, host))
            << "the host's state after shade is " << describe(got.after) << ", not "
            << describe(host);
        for (Float_State const& seen : got.seen) {
            ++host_calls;
            EXPECT_TRUE(same_state(seen, host))
                << "a host call ran in " << describe(seen) << ", not " << describe(host);
        }
        lit += !expected.seen.empty();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(calls_wrong, 0);
    // The table calls the host, most samples light, some not.
    EXPECT_GT(host_calls, 1000);
    EXPECT_GT(lit, static_cast<int>(table.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(States, Host_Environment_Test, ::testing::ValuesIn(host_cases()),
                         zoz7::test::Case_Name{});

// ---- The table's teeth -------------------------------------------------------

// Arithmetic of the kind shading does, on a sample's own numbers, in the
// state that runs it: each light's diffuse product, its N·L rounded from
// double, and the power of that. Inputs and results pass through volatile
// objects, so that the compiler computes them here, in that state.
std::vector<std::uint64_t> raw_arithmetic(Sample const& s) {
    std::vector<std::uint64_t> out;
    volatile float sum = 0.0f;
    for (OL_Light_Sample const& light : s.lights) {
        volatile float const lc = light.light_color.r;
        volatile float const c = s.diffuse.r;
        volatile float const lx = light.light_direction.x;
        volatile float const lz = light.light_direction.z;
        volatile float const nx = s.normal.x;
        volatile float const nz = s.normal.z;
        volatile double const e = static_cast<double>(s.exponent);
        volatile float const d =
            static_cast<float>(static_cast<double>(lx) * static_cast<double>(nx) +
                               static_cast<double>(lz) * static_cast<double>(nz));
        volatile float const term = lc * c * d;
        sum = sum + term;
        out.push_back(bits(static_cast<float>(term)));
        if (d > 0.0f && d < 1.0f) {
            volatile double const power = std::pow(static_cast<double>(d), e);
            out.push_back(bits(static_cast<double>(power)));
        }
    }
    out.push_back(bits(static_cast<float>(sum)));
    return out;
}

Float_State masked(Float_State s) {
    s.mxcsr |= 0x1F80;
    s.x87_control |= x87_masks;
    return s;
}

// Without the library's care, each state would matter: the samples'
// arithmetic gives other bits in it, or (with exceptions unmasked) raises
// the very exception that would trap.
TEST(Host_Environment_Teeth, EachStateChangesTheTablesArithmetic) {
    std::vector<Sample> const table = samples();
    Float_State const own = stand_in::float_state();
    for (Host_Case const& c : host_cases()) {
        Float_State const host = c.state();
        bool const unmasks =
            (host.mxcsr & 0x1F80) != 0x1F80 || (host.x87_control & x87_masks) != x87_masks;
        int differ = 0;
        std::uint32_t raised = 0;
        std::uint16_t x87_raised = 0;
        for (Sample const& s : table) {
            set_float_state(model_state());
            std::vector<std::uint64_t> const expected = raw_arithmetic(s);
            Float_State const after_model = stand_in::float_state();
            raised |= after_model.mxcsr & mxcsr_flags;
            x87_raised = static_cast<std::uint16_t>(x87_raised | after_model.x87_status);
            // Unmasked exceptions are shown by the flags they would trap on,
            // the rest of the state by the bits it computes.
            set_float_state(masked(host));
            std::vector<std::uint64_t> const got = raw_arithmetic(s);
            set_float_state(own);
            differ += got != expected;
        }
        SCOPED_TRACE(c.name);
        bool const flags_only =
            host.mxcsr == (model_mxcsr | (host.mxcsr & mxcsr_flags)) &&
            (host.x87_control & x87_precision_rounding) == x87_53_bits_to_nearest;
        if (unmasks) {
            std::uint32_t const unmasked = ~host.mxcsr >> 7 & mxcsr_flags;
            std::uint16_t const x87_unmasked = ~host.x87_control & x87_masks;
            EXPECT_TRUE((raised & unmasked) != 0 || (x87_raised & x87_unmasked) != 0)
                << "the table raises none of the exceptions the state unmasks";
        } else if (flags_only) {
            // The model's own state, or it with the host's flags: shading
            // raises flags the host must not find.
            EXPECT_NE(raised & precision_flag, 0u);
        } else {
            EXPECT_TRUE(differ > 0 || c.may_change_nothing)
                << "the state changes none of the table's arithmetic";
            std::cout << c.name << ": the table's arithmetic differs in " << differ << " of "
                      << table.size() << " samples\n";
        }
    }
}

}  // namespace
