// What --lint finds in a description, as findings whose kind and numbers say
// what the material's shading does with them, so that a test can hold each
// claim against the traced shading of the same sample.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/common/description.h"

namespace zoz7::tools {

enum class Finding_Kind {
    unset_base_color,     // diffuse_color never set and no colour argument: the base colour
    unset_ambient_color,  // ambient_color never set, and an ambient light multiplies it
    slot_not_read,        // a texture in a slot that shading never looks at
    texture_skipped,      // a texture the sample never looks up (see Lookup_Miss)
    blend_alpha_outside,  // a blend whose texel alpha is outside [0, 1]
    emission_hidden,      // an opacity not above 0 keeps the sample unlit, emission unseen
    not_finite,           // a field value that is NaN or infinite
    color_outside,        // a colour of 0..1 with a finite channel outside it
    scalar_outside,       // a number of 0..1 (opacity) finite and outside it
    exponent_nan,         // pow(R.V, NaN): NaN, except pow(1, NaN) = 1
    exponent_zero,        // pow(R.V, 0) = 1: every highlight at full strength
    exponent_negative,    // finite and negative: above 1 where R.V < 1
    exponent_minus_infinity,
    exponent_infinity,
    exponent_huge,     // finite, so large that the highlight is a pinpoint
    vector_length,     // a normal, light direction or camera vector far from unit length
    no_light_list,     // no list at all: the unlit path
    empty_light_list,  // a list with no light: lit, but the sum keeps its start
};

enum class Lookup_Miss {
    null_parameters,  // the sample has no parameters array
    index_outside,    // the slot's index selects no element
};

enum class Scaled_Vector { normal, light_direction, camera_vector };

// One light's values with the vector as given and with it made unit length,
// as the shading computes them.
struct Light_Scale {
    int light;
    bool lit_given, lit_unit;                       // N.L > 0
    double incidence_given, incidence_unit;         // N.L
    double highlight_given, highlight_unit;         // R.V
    std::optional<double> power_given, power_unit;  // the highlight's power, when it has one
};

struct Finding {
    Finding_Kind kind;
    std::string subject;  // the field, slot or part of the description it is about
    std::string text;     // what is wrong and what shading does with it
    // Kind-specific parameters:
    Texture_Slot const* slot = nullptr;               // texture_skipped, slot_not_read, blend
    Lookup_Miss miss = Lookup_Miss::null_parameters;  // texture_skipped
    float value = 0.0f;  // the exponent, opacity, non-finite value, or the channel furthest out
    bool byte_scale = false;  // color_outside: whole numbers up to 255, as on a 0-255 scale
    float threshold = 0.0f;   // exponent_huge: R.V below which power < 1/256
    double edge_power = 0.0;  // exponent_negative: the power at R.V = 1e-6
    Scaled_Vector vector = Scaled_Vector::normal;  // vector_length
    int light = -1;                                // vector_length of a light direction
    double length = 0.0;                           // vector_length
    std::vector<Light_Scale> scales;               // vector_length: per light, as shaded both ways
    bool highlights_here = false;                  // exponent_*: some light here takes the power
};

// What the tools call a length far from 1.
constexpr double unit_tolerance = 1e-3;

// A colour with a finite channel outside 0..1, as a finding says it:
// "r, g, b is outside 0..1, where 1 is full strength", and for whole
// numbers up to 255 that it looks like a 0-255 scale, with the values on
// 0..1; the channel furthest out. Nothing when no finite channel is outside.
struct Color_Outside {
    std::string text;
    float furthest;
    bool byte_scale;
};
std::optional<Color_Outside> color_outside(OL_Color const& colour);

// Every finding for one description, in a fixed order.
std::vector<Finding> lint_findings(Description const& description);

// The description with one vector made unit length (in double, rounded to
// float); light < 0 with light_direction makes every light's unit.
Description with_unit_vector(Description const& description, Scaled_Vector vector, int light);

}  // namespace zoz7::tools
