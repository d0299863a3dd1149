// The host decides the x87 precision of its process, and the C runtime's
// pow may compute on the x87. Whatever the host sets, the library's powers
// are the runtime's pow at 53 bits, and the host gets its own setting back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "materials/basic_textured/material.h"
#include "tests/support/shading.h"

namespace {

using zoz7::test::bits;

std::uint16_t control_word() {
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_control_word(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

struct Precision_Case {
    char const* name;
    std::uint16_t precision_control;  // bits 8 and 9 of the control word
};

void PrintTo(Precision_Case const& c, std::ostream* out) { *out << c.name; }

Precision_Case const precisions[]{
    {"bits_24", 0x0000},
    {"bits_53", 0x0200},
    {"bits_64", 0x0300},
};

// The highlight's base s and exponent e of each sample.
struct Power_Sample {
    float s;
    float e;
};

std::vector<Power_Sample> power_samples() {
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> base(0.05f, 1.0f);
    std::uniform_real_distribution<float> exponent(0.5f, 200.0f);
    std::vector<Power_Sample> samples(4000);
    for (Power_Sample& p : samples) {
        p.s = base(random);
        p.e = exponent(random);
    }
    return samples;
}

// With N = L = (0,0,1) and V = (0,0,s), R·V is s; a black surface, a white
// light and a white specular colour leave the result at float(s^e).
class Power_Precision_Test
    : public zoz7::test::Shading_Test<OL_Basic_Textured_Material, OL_Basic_Textured_Material_Data>,
      public ::testing::WithParamInterface<Precision_Case> {
protected:
    Power_Precision_Test() : host_word_(control_word()) {
        lights.add(stand_in::directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}));
    }
    ~Power_Precision_Test() override { set_control_word(host_word_); }

    std::uint16_t host_word_;
};

TEST_P(Power_Precision_Test, PowersAreTheRuntimesAt53BitsAndTheHostKeepsItsSetting) {
    std::uint16_t const host =
        static_cast<std::uint16_t>((host_word_ & ~0x0300) | GetParam().precision_control);
    std::vector<Power_Sample> const samples = power_samples();
    OL_Vector const up{0.0f, 0.0f, 1.0f};
    OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
    int wrong = 0;
    int word_changed = 0;
    int pow_at_this_precision_differs = 0;
    int pow_called = 0;
    for (Power_Sample const& p : samples) {
        scene.set_camera({0.0f, 0.0f, p.s});
        data().specular_exponent = p.e;
        // At 53 bits, whatever the test runs at.
        float const expected = static_cast<float>(
            zoz7::test::platform_pow(static_cast<double>(p.s), static_cast<double>(p.e)));

        set_control_word(host);
        OL_RGBA const result = shade(&up, &black);
        word_changed += control_word() != host;
        // A sample of what pow itself gives at this setting: at 24 bits
        // wine's takes milliseconds a call.
        if (pow_called < 400) {
            ++pow_called;
            double const direct = std::pow(static_cast<double>(p.s), static_cast<double>(p.e));
            pow_at_this_precision_differs += static_cast<float>(direct) != expected;
        }
        set_control_word(host_word_);

        if (bits(result.r) != bits(expected) && ++wrong <= 5) {
            ADD_FAILURE() << "pow(" << p.s << ", " << p.e << "): " << result.r << ", not "
                          << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(word_changed, 0) << "shade must hand the host its own control word back";
    // What the setting would have cost without the library's care; it is 0
    // where the runtime's pow does not compute on the x87.
    std::cout << "pow called at this precision gives another colour in "
              << pow_at_this_precision_differs << " of " << pow_called << " samples\n";
}

INSTANTIATE_TEST_SUITE_P(X87_Precision, Power_Precision_Test, ::testing::ValuesIn(precisions),
                         zoz7::test::Case_Name{});

}  // namespace
