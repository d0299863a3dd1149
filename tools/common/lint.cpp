/*
 * Shades a described sample with a trace and reports settings that have no effect or a surprising
 * one. lint_findings runs its checks in a fixed order, adding to one list, and takes whether the
 * sample is lit and which lights have highlights from that trace. For a vector far from unit
 * length it shades a changed copy from with_unit_vector, pairs the two traces light by light in
 * scales, and words the difference with scale_text. lint_report reduces the findings to lines of
 * text.
 */
#include "tools/common/lint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/lights.h"
#include "tools/common/fields.h"
#include "tools/common/report.h"

namespace zoz7::tools {
namespace {

// Null means the description never set the field, which the checks treat differently from a field
// set to its start value. The pointer leads into d.fields, so it is good only while d lives and
// that list is unchanged.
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

// known is false when the material has no such field; the 0 that comes with it is a filler, so
// test known before using value.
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

// A factor or power for reading, not for its bits.
std::string approx(double x) {
    // Four significant digits: 0.123456 reads 0.1235. The longest results, such as -1.235e-308,
    // fit the buffer easily.
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

// The sample shaded with a trace: what lint's claims are about.
struct Traced {
    // The body runs once both members exist, so the trace can be filled here although it is
    // declared after the sample.
    explicit Traced(Description const& d) : sample(std::make_unique<Sample>(d)) {
        sample->shade_traced(trace);
    }
    std::unique_ptr<Sample> sample;
    Trace_Log trace;
};

// The squares are taken in double because they can leave float's range: a component of 1e30
// squares to 1e60, and one of 1e-30 to 1e-60, which float would round to 0.
double length_of(OL_Vector const& v) {
    double const x = static_cast<double>(v.x), y = static_cast<double>(v.y),
                 z = static_cast<double>(v.z);
    return std::sqrt(x * x + y * y + z * z);
}

OL_Vector unit(OL_Vector const& v) {
    double const l = length_of(v);
    // A zero vector has no direction to keep, so it comes back unchanged, as does one whose length
    // is infinite or NaN; the negated test catches NaN.
    if (!(l > 0.0) || !std::isfinite(l)) return v;
    return {static_cast<float>(static_cast<double>(v.x) / l),
            static_cast<float>(static_cast<double>(v.y) / l),
            static_cast<float>(static_cast<double>(v.z) / l)};
}

// A length of 1.0005 passes and 1.002 does not. NaN compares false and so counts as near; callers
// test for a finite length first.
bool far_from_unit(double length) { return std::abs(length - 1.0) > unit_tolerance; }

// The power the material takes for R.V = s: in double, or rounded to float
// in complex textured.
double material_power(Description const& d, float s, float e) {
    double const p = std::pow(static_cast<double>(s), static_cast<double>(e));
    // The rounding matters at the extremes: 1e-6 to the power -10 is about 1e60 in double but
    // infinity once rounded to float.
    return d.material->name == "complex_textured" ? static_cast<double>(static_cast<float>(p)) : p;
}

// Light only's, or every light's when only < 0.
std::vector<Light_Scale> scales(Trace_Log const& as_given, Trace_Log const& as_unit, int only) {
    std::vector<Light_Scale> out;
    // Steps are paired by position, and only is a position in the description's light list, so
    // both traces must hold their steps in that order. With only = 2 the loop covers step 2 alone,
    // or nothing when there are fewer than three steps.
    std::size_t const end = std::min(as_given.lights.size(), as_unit.lights.size());
    std::size_t const first = only < 0 ? 0 : static_cast<std::size_t>(only);
    std::size_t const last = only < 0 ? end : std::min(end, first + 1);
    for (std::size_t k = first; k < last; ++k) {
        zoz7::Light_Step const& g = as_given.lights[k];
        zoz7::Light_Step const& u = as_unit.lights[k];
        // Ambient lights are left out, so a sample with no other kind gives an empty result, which
        // length_finding takes to mean that the vector plays no part.
        if (g.ambient || u.ambient) continue;
        // Filled by position: the values must follow the member order of Light_Scale, given before
        // unit in each pair.
        Light_Scale s{g.index,     g.incidence > 0.0, u.incidence > 0.0, g.incidence, u.incidence,
                      g.highlight, u.highlight,       std::nullopt,      std::nullopt};
        // Left empty without a highlight, so that scale_text can tell no highlight from a
        // highlight whose power is 0.
        if (g.highlit) s.power_given = g.power;
        if (u.highlit) s.power_unit = u.power;
        out.push_back(s);
    }
    return out;
}

// Words one light's change, dealing first with the cases where a side is dark. Past those returns
// both N.L values are above 0, so their ratio below has a positive divisor. N.L of 1.5 against
// 0.75 gives "the diffuse term 2 times".
std::string scale_text(Light_Scale const& s, Scaled_Vector vector, float exponent) {
    std::string out = "light " + std::to_string(s.light) + ": ";
    if (!s.lit_given && !s.lit_unit) return out + "N.L is not above 0 either way, no change";
    if (!s.lit_given)
        return out + "N.L " + approx(s.incidence_given) +
               " is no longer above 0, so the light adds nothing";
    if (!s.lit_unit)
        return out + "N.L " + approx(s.incidence_given) + " lights what a unit vector leaves dark";
    // N.L does not involve the camera vector, so for that vector only the R.V part is written.
    if (vector != Scaled_Vector::camera_vector) {
        out += "N.L and so the diffuse term " + approx(s.incidence_given / s.incidence_unit) +
               " times, ";
    }
    out += "R.V " + approx(s.highlight_given) + " against " + approx(s.highlight_unit);
    // A ratio needs a power on both sides: 0.25 against 0.5 reads "0.5 times". With one side only,
    // the text says which has the highlight; with neither, it ends after R.V.
    if (s.power_given && s.power_unit) {
        out += ", the highlight (R.V)^" + shortest_text(exponent) + " " +
               approx(*s.power_given / *s.power_unit) + " times (" + approx(*s.power_given) +
               " against " + approx(*s.power_unit) + ")";
    } else if (s.power_given) {
        out += ", a highlight of " + approx(*s.power_given) + " where a unit vector gives none";
    } else if (s.power_unit) {
        out += ", no highlight where a unit vector gives " + approx(*s.power_unit);
    }
    return out;
}

std::string vector_name(Scaled_Vector v) {
    switch (v) {
        case Scaled_Vector::normal:
            return "the normal";
        case Scaled_Vector::light_direction:
            return "the light direction";
        case Scaled_Vector::camera_vector:
            return "the camera vector";
    }
    return "";
}

}  // namespace

// Changes a copy and leaves the caller's description alone. A missing normal or light list stays
// missing, and a light position past the end of the list changes nothing.
Description with_unit_vector(Description const& description, Scaled_Vector vector, int light) {
    Description d = description;
    switch (vector) {
        case Scaled_Vector::normal:
            if (d.normal) d.normal = unit(*d.normal);
            break;
        case Scaled_Vector::light_direction:
            if (d.lights) {
                for (std::size_t k = 0; k < d.lights->size(); ++k) {
                    if (light < 0 || static_cast<int>(k) == light) {
                        OL_Vector& l = (*d.lights)[k].light_direction;
                        l = unit(l);
                    }
                }
            }
            break;
        case Scaled_Vector::camera_vector: {
            d.camera.vector = unit(d.camera.vector);
            // The camera holds its vector in float and in double, and both are scaled so that they
            // keep agreeing. The double one is divided here because unit() would round it to
            // float; a zero or non-finite length again leaves it as it is.
            OL_Point_D& v = d.camera.vector_d;
            double const l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (l > 0.0 && std::isfinite(l)) v = {v.x / l, v.y / l, v.z / l};
            break;
        }
    }
    return d;
}

std::optional<Color_Outside> color_outside(OL_Color const& colour) {
    float const c[3] = {colour.r, colour.g, colour.b};
    bool outside = false, bytes = true;
    float furthest = 0.0f;
    for (float x : c) {
        // A NaN or infinite channel is passed over, in the byte test too, so the other channels
        // alone decide; lint_findings reports it as not finite.
        if (!finite(x)) continue;
        if (x < 0.0f || x > 1.0f) {
            // How far beyond the nearer end the channel lies: -0.5 is out by 0.5 and 3 by 2, so 3
            // is the further. On a tie the earlier channel stays.
            float const by = x < 0.0f ? -x : x - 1.0f;
            float const was = furthest < 0.0f ? -furthest : furthest - 1.0f;
            // The first channel outside is taken whatever was says, because furthest still holds
            // its initial 0 and measures nothing yet.
            if (!outside || by > was) furthest = x;
            outside = true;
        }
        // Channels inside 0..1 count as well: 255, 128, 0 passes as bytes, but 255, 128, 0.5 does
        // not, nor does a colour with a negative channel.
        bytes &= x >= 0.0f && x <= 255.0f && x == std::floor(x);
    }
    if (!outside) return std::nullopt;
    std::string text = shortest_text(c[0]) + ", " + shortest_text(c[1]) + ", " +
                       shortest_text(c[2]) + " is outside 0..1, where 1 is full strength";
    // For 255, 128, 0 the suggested values are 1, 0.502, 0.
    if (bytes) {
        text += ": it looks like a 0-255 scale, which on 0..1 is " +
                approx(static_cast<double>(c[0]) / 255.0) + ", " +
                approx(static_cast<double>(c[1]) / 255.0) + ", " +
                approx(static_cast<double>(c[2]) / 255.0);
    }
    return Color_Outside{text, furthest, bytes};
}

std::vector<Finding> lint_findings(Description const& d) {
    std::vector<Finding> found;
    // The reference leads into found, and the next report may move the elements, so callers set
    // the extra members at once and do not keep it across another report.
    auto report = [&](Finding_Kind kind, std::string_view subject,
                      std::string const& why) -> Finding& {
        Finding& f = found.emplace_back();
        f.kind = kind;
        f.subject = std::string(subject);
        f.text = why;
        return f;
    };
    Traced const shaded(d);
    Trace_Log const& trace = shaded.trace;
    // No unlit reason in the trace means the sample took the lit path. The ambient, vector and
    // empty-list checks depend on this.
    bool const lit = !trace.unlit_reason.has_value();
    bool highlights = false;
    for (zoz7::Light_Step const& step : trace.lights) highlights |= step.highlit;

    // Fields the record leaves for its owner, that this sample reads.
    for (Field_Info const& f : d.material->fields) {
        // A field set explicitly is passed over even if its value equals the start, since the
        // description then chose it.
        if (!f.unset_at_start || given(d, f.name) != nullptr) continue;
        if (f.name == "diffuse_color" && !d.color) {
            report(Finding_Kind::unset_base_color, f.name,
                   "never set, and with no colour argument shading uses it as the base colour "
                   "(it starts at " +
                       start_text(f) + ")");
        }
        if (f.name == "ambient_color" && any_ambient(d) && lit) {
            report(Finding_Kind::unset_ambient_color, f.name,
                   "never set, and every ambient light multiplies it (it starts at " +
                       start_text(f) + ")");
        }
    }

    // Textures that shading never reads, or that this sample never looks up.
    for (Texture_Value const& t : d.textures) {
        // An unread slot gets this one finding; the lookup and blend checks below would describe
        // effects that it cannot have.
        if (!t.slot->read_by_shading) {
            report(Finding_Kind::slot_not_read, t.slot->name,
                   "shading never reads this slot; the texture is only held")
                .slot = t.slot;
            continue;
        }
        // Checked before the index, because without an array no index could select anything and
        // the index would be the wrong thing to blame.
        if (!d.parameters) {
            Finding& f = report(Finding_Kind::texture_skipped, t.slot->name,
                                "never looked up: the sample has no parameters (null), and " +
                                    std::string(t.slot->name) + " is looked up only with them");
            f.slot = t.slot;
            f.miss = Lookup_Miss::null_parameters;
        } else if (!t.slot->index_field.empty()) {
            Field_Value const* v = given(d, t.slot->index_field);
            // An index that is not given falls back to the field's start. The lookup is not tested
            // for null, so a slot's index_field must name a field of the same material.
            std::int32_t const index =
                v ? v->index : d.material->field(t.slot->index_field)->start.index;
            // Valid indices run from 0 to parameter_count - 1: with a count of 4, index 3 passes
            // while 4 and -1 are reported.
            if (index < 0 || index >= d.parameter_count) {
                Finding& f = report(Finding_Kind::texture_skipped, t.slot->index_field,
                                    std::to_string(index) +
                                        " selects no element of parameters (parameter_count " +
                                        std::to_string(d.parameter_count) + "), so " +
                                        std::string(t.slot->name) + " is never looked up");
                f.slot = t.slot;
                f.miss = Lookup_Miss::index_outside;
            }
        }
        // Written as a negated range so that a NaN alpha, which fails both comparisons, is
        // reported too.
        if (t.texel.blend && !(t.texel.texel.a >= 0.0f && t.texel.texel.a <= 1.0f)) {
            report(Finding_Kind::blend_alpha_outside, t.slot->name,
                   "blend with a texel alpha of " + shortest_text(t.texel.texel.a) +
                       ", outside [0, 1]: the mix extrapolates")
                .slot = t.slot;
        }
    }

    // Opacity that hides the emission: only where it is what keeps the
    // sample unlit.
    Scalar const opacity = scalar(d, "opacity");
    // In complex_textured a colour argument takes the decision away from the opacity field, so the
    // check applies there only without one.
    bool const opacity_gates =
        d.material->name == "complex" || (d.material->name == "complex_textured" && !d.color);
    // The opacity may be the record's start as well as a given value, and NaN counts as not above
    // 0. The trace must give the same reason, so a sample unlit for another cause is not blamed on
    // opacity.
    if (opacity.known && opacity_gates && !(opacity.value > 0.0f) &&
        trace.unlit_reason == zoz7::Unlit_Reason::not_opaque) {
        Field_Value const* emission = given(d, "emission_color");
        // Only an emission that was given and is not black counts, as otherwise nothing visible is
        // lost.
        if (emission != nullptr &&
            (emission->color.r != 0.0f || emission->color.g != 0.0f || emission->color.b != 0.0f)) {
            report(Finding_Kind::emission_hidden, "opacity",
                   shortest_text(opacity.value) +
                       " is not above 0, so every sample is unlit and emission_color never shows")
                .value = opacity.value;
        }
    }

    // Values that are not numbers, or not finite; the exponent's own
    // findings follow.
    for (Field_Value const& v : d.fields) {
        if (v.field->kind == Field_Kind::scalar && !finite(v.scalar) &&
            v.field->name != "specular_exponent") {
            report(Finding_Kind::not_finite, v.field->name,
                   shortest_text(v.scalar) + " is not a finite number")
                .value = v.scalar;
        }
        if (v.field->kind == Field_Kind::color) {
            float const c[3] = {v.color.r, v.color.g, v.color.b};
            char const* names[3] = {"r", "g", "b"};
            for (int i = 0; i < 3; ++i) {
                // Each channel is reported by itself, so one colour can give up to three findings.
                if (!finite(c[i])) {
                    report(Finding_Kind::not_finite, v.field->name,
                           std::string(names[i]) + " is " + shortest_text(c[i]) +
                               ", not a finite number")
                        .value = c[i];
                }
            }
        }
    }

    // Values outside what they mean: a colour is fractions of full
    // strength, which shading takes as they stand and clamps only in the
    // result; one in whole numbers up to 255 was likely meant on 0-255.
    for (Field_Value const& v : d.fields) {
        // The range text is the key here and must match exactly: rewording it in the field table
        // would silently switch this check off for that field.
        if (v.field->kind == Field_Kind::color && v.field->range == "0..1 each") {
            std::optional<Color_Outside> const out = color_outside(v.color);
            if (!out) continue;
            Finding& f = report(Finding_Kind::color_outside, v.field->name,
                                out->text +
                                    "; shading takes it as it stands, and only the result is "
                                    "clamped to 0..1");
            f.value = out->furthest;
            f.byte_scale = out->byte_scale;
        }
        // Values that are not finite were reported in the loop above, so they are kept out here to
        // avoid a second finding.
        if (v.field->kind == Field_Kind::scalar && v.field->range == "0..1" && finite(v.scalar) &&
            (v.scalar < 0.0f || v.scalar > 1.0f)) {
            // An opacity of 1.5 only has its alpha clamped, while -0.5 can also leave the sample
            // unlit; the trace decides whether that is added.
            bool const unlit = trace.unlit_reason == zoz7::Unlit_Reason::not_opaque;
            report(Finding_Kind::scalar_outside, v.field->name,
                   shortest_text(v.scalar) +
                       " is outside 0..1, where 1 is opaque: the result's alpha is clamped to "
                       "0..1" +
                       (unlit ? ", and with an alpha not above 0 the sample is unlit" : ""))
                .value = v.scalar;
        }
    }

    // The exponent, as pow treats it: the power is taken only for a light
    // with N.L > 0 and R.V above the float 1e-6.
    Scalar const exponent = scalar(d, "specular_exponent");
    // A material without an exponent field skips all of this; otherwise the start value is judged
    // just like a given one.
    if (exponent.known) {
        float const e = exponent.value;
        // The findings are made even when no light has a highlight, since the exponent would
        // matter under other lights; this note and highlights_here tell the two situations apart.
        std::string const here = highlights ? "" : " (no light here has a highlight)";
        std::string const x = shortest_text(e);
        auto exponent_finding = [&](Finding_Kind kind, std::string const& why) -> Finding& {
            Finding& f = report(kind, "specular_exponent", x + ": " + why + here);
            f.value = e;
            f.highlights_here = highlights;
            return f;
        };
        // The order matters: each infinity is tested before the range that would include it, so
        // the negative and huge cases see finite values only. Minus zero equals 0 and goes to the
        // zero case.
        if (std::isnan(e)) {
            exponent_finding(Finding_Kind::exponent_nan,
                             "pow(R.V, NaN) is NaN for every R.V but exactly 1, where it is 1 (a "
                             "full highlight); one NaN highlight makes the lit sum NaN in every "
                             "channel, and the clamp turns the colour black (0, 0, 0)");
        } else if (e == 0.0f) {
            exponent_finding(Finding_Kind::exponent_zero,
                             "pow(R.V, 0) is 1 for every R.V, so each light with R.V above 1e-6 "
                             "adds its whole highlight (specular colour times light colour), "
                             "however far from the mirror direction");
        } else if (e == -INFINITY) {
            exponent_finding(Finding_Kind::exponent_minus_infinity,
                             "pow(R.V, -inf) is infinite wherever R.V is below 1, 1 at exactly 1 "
                             "and 0 above 1; an infinite highlight clamps to 1 where specular "
                             "colour times light colour is above 0, and to 0 where it is 0 "
                             "(0 times infinity is NaN)");
        } else if (e < 0.0f) {
            // For an exponent of -2 this is 1e-6 to the power -2, about 1e12.
            double const edge = material_power(d, 1e-6f, e);
            exponent_finding(Finding_Kind::exponent_negative,
                             "negative: pow(R.V, " + x +
                                 ") is above 1 wherever R.V is below 1 "
                                 "and grows as R.V shrinks, to " +
                                 approx(edge) +
                                 " at the highlight's edge (R.V = 1e-6): the highlight is "
                                 "brightest away from the mirror direction")
                .edge_power = edge;
        } else if (e == INFINITY) {
            exponent_finding(Finding_Kind::exponent_infinity,
                             "pow(R.V, inf) is 0 wherever R.V is below 1 (no highlight), 1 at "
                             "exactly 1, and infinite above 1 (vectors longer than unit)");
        } else if (e > 1e4f) {
            // Below this R.V the power is under 1/256, less than a step of an 8-bit channel.
            float const threshold =
                static_cast<float>(std::pow(1.0 / 256.0, 1.0 / static_cast<double>(e)));
            exponent_finding(Finding_Kind::exponent_huge,
                             "so large that the highlight is a pinpoint: pow(R.V, " + x +
                                 ") is below 1/256 unless R.V is above " + shortest_text(threshold))
                .threshold = threshold;
        }
    }

    // Vectors that the shading takes as they are: N.L, R and R.V scale with
    // their lengths. Each is shaded again made unit length, and the lights
    // compared one by one.
    std::unique_ptr<Traced> unit_lights;
    // The finding is added before the second shading and withdrawn if no light is affected.
    // Nothing in between may call report, since f must stay valid until its text is set at the
    // end.
    auto length_finding = [&](Scaled_Vector which, int light, std::string_view subject,
                              double length) {
        std::string text = "has length " + approx(length) + " (shading never normalises it)";
        Finding& f = report(Finding_Kind::vector_length, subject, "");
        f.vector = which;
        f.light = light;
        f.length = length;
        // Each light's terms depend on its direction alone, so one run with
        // every light made unit serves them all.
        std::unique_ptr<Traced> own;
        Traced const* as_unit = nullptr;
        if (which == Scaled_Vector::light_direction) {
            // Made when the first such light turns up and kept for the rest, so five long light
            // directions cost one extra shading, not five.
            if (!unit_lights) {
                unit_lights = std::make_unique<Traced>(with_unit_vector(d, which, -1));
            }
            as_unit = unit_lights.get();
        } else {
            // Held by own, which lives until the lambda returns, because as_unit only points at
            // it.
            own = std::make_unique<Traced>(with_unit_vector(d, which, light));
            as_unit = own.get();
        }
        f.scales = scales(trace, as_unit->trace, light);
        if (f.scales.empty()) {
            found.pop_back();  // nothing here reads it
            return;
        }
        // A zero vector has no unit form and unit() leaves it alone, so both runs agree and a
        // comparison would say nothing; the text states the effect instead.
        if (!(length > 0.0)) {
            text += which == Scaled_Vector::normal
                        ? ": N.L is 0 for every light, so no directional light lights the sample"
                        : ": R.V is 0, so no light gives a highlight";
        } else {
            text += "; against " + vector_name(which) + " made unit length: ";
            // Only the text is cut short: with five lights it describes three and adds "and 2 more
            // lights", while f.scales keeps all five.
            constexpr std::size_t shown = 3;
            for (std::size_t k = 0; k < f.scales.size() && k < shown; ++k) {
                if (k > 0) text += "; ";
                text += scale_text(f.scales[k], which, exponent.value);
            }
            if (f.scales.size() > shown) {
                text += "; and " + std::to_string(f.scales.size() - shown) + " more lights";
            }
        }
        f.text = text;
    };
    if (lit && d.normal) {
        double const l = length_of(*d.normal);
        // An infinite or NaN length is left out, as dividing by it gives no unit vector to compare
        // with.
        if (std::isfinite(l) && far_from_unit(l))
            length_finding(Scaled_Vector::normal, -1, "normal", l);
    }
    if (lit && d.lights) {
        for (std::size_t k = 0; k < d.lights->size(); ++k) {
            OL_Light_Sample const& s = (*d.lights)[k];
            // Skipped without renumbering: k stays the position in the full list, which scales
            // uses to pick the step and the subject shows to the reader.
            if (zoz7::is_ambient(s)) continue;
            double const l = length_of(s.light_direction);
            if (std::isfinite(l) && far_from_unit(l)) {
                length_finding(Scaled_Vector::light_direction, static_cast<int>(k),
                               "lights[" + std::to_string(k) + "].direction", l);
            }
        }
    }
    if (lit) {
        // Measured on the vector in the trace, the one shading used, rather than on the
        // description's camera.
        double const l = length_of(trace.camera_vector);
        if (std::isfinite(l) && far_from_unit(l)) {
            length_finding(Scaled_Vector::camera_vector, -1, "camera.vector", l);
        }
    }

    // No lights: which path the sample takes.
    if (!d.lights && d.normal) {
        report(Finding_Kind::no_light_list, "lights",
               "no light list: the sample is unlit, its colour clamped as it stands, with no "
               "emission and no light");
    } else if (d.lights && d.lights->empty() && lit) {
        std::string const start = d.material->name == "basic_textured"
                                      ? "zero: the colour is black"
                                      : "the emission colour: that is all it shows";
        report(
            Finding_Kind::empty_light_list, "lights",
            "an empty list: the sample is lit, by no light, so the lit sum stays at its start, " +
                start);
    }
    return found;
}

// One line per finding, in the order found, such as "opacity: ..."; the result is empty when there
// is nothing to report.
std::vector<std::string> lint_report(Description const& d) {
    std::vector<std::string> lines;
    for (Finding const& f : lint_findings(d)) lines.push_back(f.subject + ": " + f.text);
    return lines;
}

}  // namespace zoz7::tools
