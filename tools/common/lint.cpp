#include <cmath>

#include "core/lights.h"
#include "tools/common/fields.h"
#include "tools/common/report.h"

namespace zoz7_tools {
namespace {

Field_Value const* given(Description const& d, std::string_view name) {
    for (Field_Value const& v : d.fields) {
        if (v.field->name == name) return &v;
    }
    return nullptr;
}

// A field's value as the sample will see it: given, or the record's start.
struct Scalar {
    bool known;
    float value;
};

Scalar scalar(Description const& d, std::string_view name) {
    if (Field_Value const* v = given(d, name)) return {true, v->scalar};
    if (Field_Info const* f = d.material->field(name)) return {true, f->start.scalar};
    return {false, 0.0f};
}

bool any_ambient(Description const& d) {
    if (!d.lights) return false;
    for (OL_Light_Sample const& s : *d.lights) {
        if (zoz7::is_ambient(s)) return true;
    }
    return false;
}

bool finite(float x) { return std::isfinite(x); }

}  // namespace

std::vector<std::string> lint_report(Description const& d) {
    std::vector<std::string> found;
    auto report = [&](std::string_view field, std::string const& why) {
        found.push_back(std::string(field) + ": " + why);
    };

    // Fields the record leaves for its owner, that this sample reads.
    for (Field_Info const& f : d.material->fields) {
        if (!f.unset_at_start || given(d, f.name) != nullptr) continue;
        if (f.name == "diffuse_color" && !d.color) {
            report(f.name, "never set, and with no colour argument shading uses it as the "
                           "base colour (it starts at " + start_text(f) + ")");
        }
        if (f.name == "ambient_color" && any_ambient(d)) {
            report(f.name, "never set, and every ambient light multiplies it (it starts at " +
                               start_text(f) + ")");
        }
    }

    // Textures in slots that shading never reads, and indices that select
    // nothing.
    for (Texture_Value const& t : d.textures) {
        if (!t.slot->read_by_shading) {
            report(t.slot->name, "shading never reads this slot; the texture is only held");
            continue;
        }
        if (!t.slot->index_field.empty() && d.parameters) {
            Field_Value const* v = given(d, t.slot->index_field);
            std::int32_t const index = v ? v->index : 0;
            if (index < 0 || index >= d.parameter_count) {
                report(t.slot->index_field,
                       std::to_string(index) + " selects no element of parameters (parameter_count " +
                           std::to_string(d.parameter_count) + "), so " +
                           std::string(t.slot->name) + " is never looked up");
            }
        }
        if (t.texel.blend && !(t.texel.texel.a >= 0.0f && t.texel.texel.a <= 1.0f)) {
            report(t.slot->name, "blend with a texel alpha of " + shortest_text(t.texel.texel.a) +
                                     ", outside [0, 1]: the mix extrapolates");
        }
    }

    // Opacity that hides the emission.
    Scalar const opacity = scalar(d, "opacity");
    if (opacity.known && !(opacity.value > 0.0f)) {
        Field_Value const* emission = given(d, "emission_color");
        if (emission != nullptr &&
            (emission->color.r != 0.0f || emission->color.g != 0.0f || emission->color.b != 0.0f)) {
            report("opacity", shortest_text(opacity.value) +
                                  " is not above 0, so every sample is unlit and emission_color "
                                  "never shows");
        }
    }

    // Values that are not numbers, or not finite.
    for (Field_Value const& v : d.fields) {
        if (v.field->kind == Field_Kind::scalar && !finite(v.scalar)) {
            report(v.field->name, shortest_text(v.scalar) + " is not a finite number");
        }
        if (v.field->kind == Field_Kind::color) {
            float const c[3] = {v.color.r, v.color.g, v.color.b};
            char const* names[3] = {"r", "g", "b"};
            for (int i = 0; i < 3; ++i) {
                if (!finite(c[i])) {
                    report(v.field->name, std::string(names[i]) + " is " + shortest_text(c[i]) +
                                              ", not a finite number");
                }
            }
        }
    }

    Scalar const exponent = scalar(d, "specular_exponent");
    if (exponent.known && !(exponent.value >= 0.0f)) {
        report("specular_exponent",
               shortest_text(exponent.value) +
                   (std::isnan(exponent.value) ? ": every highlight becomes NaN and is clamped to 0"
                                               : " is negative: the highlight grows as R.V shrinks"));
    }
    return found;
}

}  // namespace zoz7_tools
