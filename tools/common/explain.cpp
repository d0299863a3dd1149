/*
 * Turns the recorded steps of one shaded sample into a text that explains how its colour came
 * about. explain_report follows the trace from the base colour through the texture stages, then
 * gives either the reason for no lighting or the vectors, the lights and the running sum. The
 * figures come from the trace; wording supplies the phrases that depend on the material, and the
 * description supplies facts such as the kinds of the lights. Nothing is shaded here, but
 * decisions such as whether a normal was kept are read again from the traced products, so those
 * tests must agree with the shading's. The last step sets the traced result against the one passed
 * in.
 */
#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/camera.h"
#include "tools/common/report.h"

namespace zoz7::tools {
namespace {

// A NaN shows its payload, so that what the library was handed can be read
// off the trace.
std::string num(float const& x) { return exact_text(x); }
std::string num(double const& x) { return exact_text(x); }

std::string triple(float const& a, float const& b, float const& c) {
    return "(" + num(a) + ", " + num(b) + ", " + num(c) + ")";
}
std::string text(OL_Color const& c) { return triple(c.r, c.g, c.b); }
std::string text(OL_Vector const& v) { return triple(v.x, v.y, v.z); }
std::string text(OL_RGBA const& c) {
    return "(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + ")";
}
std::string bits(OL_RGBA const& c) {
    return bits_text(c.r) + " " + bits_text(c.g) + " " + bits_text(c.b) + " " + bits_text(c.a);
}

// Compares bit patterns, not values: with == a NaN would differ from itself and be reported as a
// mismatch, while 0 and -0 would pass as equal.
bool same_bits(OL_RGBA const& p, OL_RGBA const& q) {
    return bits_of(p.r) == bits_of(q.r) && bits_of(p.g) == bits_of(q.g) &&
           bits_of(p.b) == bits_of(q.b) && bits_of(p.a) == bits_of(q.a);
}

// How each material names its colours in the lit path.
struct Wording {
    char const* base;       // where the base colour comes from without a colour argument
    char const* gate;       // what decides whether the sample is lit
    char const* start;      // where the lit sum starts
    char const* ambient;    // what an ambient light multiplies
    char const* diffuse;    // what the diffuse term multiplies
    char const* specular;   // what the specular term multiplies
    char const* power;      // how the power is used
};

// The phrases for a material, in the order of Wording's members, since the braces fill them by
// position. Any name without a branch gets the last set, so a material that takes its colours from
// elsewhere needs a branch of its own.
Wording wording(std::string_view material) {
    if (material == "complex") {
        return {"diffuse_color; alpha is opacity, whatever the colour argument says",
                "opacity",
                "emission_color",
                "ambient_color",
                "the base colour",
                "specular_color",
                "in double"};
    }
    // The emission and specular phrases name stage results here, not record fields, because the
    // textures may have changed those colours before the lights use them.
    if (material == "complex_textured") {
        return {"diffuse_color with alpha opacity",
                "the surface alpha",
                "the emission stage colour",
                "ambient_color",
                "the surface colour",
                "the specular stage colour",
                "rounded to float"};
    }
    return {"diffuse_color with alpha 1",
            "the surface alpha",
            "zero",
            "the surface colour",
            "the surface colour",
            "specular_color",
            "in double"};
}

// The switch has no default, so a compiler can warn when a stage is added without a name; "?" is
// left for a value outside the cases.
char const* stage_name(zoz7::Stage s) {
    switch (s) {
        case zoz7::Stage::diffuse: return "diffuse";
        case zoz7::Stage::specular: return "specular";
        case zoz7::Stage::emission: return "emission";
    }
    return "?";
}

// Why a stage made no lookup.
std::string no_lookup(Sample& sample, Stage_Step const& step) {
    Description const& d = sample.description();
    std::string_view slot_name = step.stage == zoz7::Stage::diffuse    ? "texture"
                                 : step.stage == zoz7::Stage::specular ? "specular_texture"
                                                                       : "emission_texture";
    // The order of the tests matters: the index is worth blaming only once there is a texture and
    // a parameters array to look in.
    if (step.texture == nullptr) return "no texture in " + std::string(slot_name);
    if (sample.parameters() == nullptr) return "parameters is null, so nothing is looked up";
    Texture_Slot const* slot = d.material->texture(slot_name);
    if (slot != nullptr && !slot->index_field.empty()) {
        Field_Info const* index_field = d.material->field(slot->index_field);
        // locate gives an untyped address inside the sample's record, so index_field must name a
        // 32-bit integer field of this same material. With index 5 and a parameter_count of 3, the
        // text says that index_field 5 selects no element.
        auto const index = *static_cast<std::int32_t const*>(index_field->locate(sample.data()));
        return std::string(slot->index_field) + " " + std::to_string(index) +
               " selects no element of parameters (parameter_count " +
               std::to_string(d.parameter_count) + "), so the lookup is skipped";
    }
    return "no lookup";
}

}  // namespace

// result is the colour the library's shade gave, and trace holds the steps that should lead to it.
// log serves only to tell whether an allocation took place.
std::string explain_report(Sample& sample, OL_RGBA result, stand_in::Call_Log const& log,
                           Trace_Log const& trace) {
    Description const& d = sample.description();
    Wording const w = wording(d.material->name);
    std::ostringstream out;

    out << "material " << d.material->name << "\n";
    bool const complex = d.material->name == "complex";
    out << "  base colour      " << text(trace.base_color) << "  from "
        << (d.color ? (complex ? "the colour argument; alpha is opacity" : "the colour argument")
                    : w.base)
        << "\n";

    for (Stage_Step const& step : trace.stages) {
        std::string label = std::string(stage_name(step.stage)) + " stage";
        // Pads the label to 17 characters, so that with the two leading spaces the value starts at
        // column 20, under that of the base colour. "diffuse stage" has 13 and gains 4.
        label.resize(17, ' ');
        out << "  " << label;
        if (!step.looked_up) {
            out << no_lookup(sample, step) << "; the colour stays " << text(step.result) << "\n";
            continue;
        }
        out << "texel " << text(step.texel);
        // The two flags are independent: with both set, the texel is modulated first and the blend
        // works on that product. Only with neither does the texel simply replace the base.
        if (step.texture->modulate) out << ", modulated (texel times base)";
        if (step.texture->blend) out << ", blended by the alpha after modulation";
        if (!step.texture->modulate && !step.texture->blend) out << " replaces the base";
        out << " -> " << text(step.result) << "\n";
    }

    // A reason being present means the lighting was skipped, so the camera vector, normals and
    // lights of the trace are read only in the other branch.
    if (trace.unlit_reason) {
        out << "  lighting         unlit: ";
        switch (*trace.unlit_reason) {
            case zoz7::Unlit_Reason::no_normal: out << "the normal is null"; break;
            case zoz7::Unlit_Reason::no_light_list: out << "the rendition has no light list"; break;
            case zoz7::Unlit_Reason::not_opaque:
                out << w.gate << " is not above 0 (zero, negative and NaN are all unlit)";
                break;
        }
        out << "\n  result           the colour clamped to [0, 1]: " << text(trace.final_result)
            << "\n";
    } else {
        out << "  lighting         lit: a normal, a light list, and " << w.gate
            << " above 0\n";
        // Any allocation in the log counts as the camera query's, so the log should hold the calls
        // of this sample alone.
        bool const allocated = !log.calls.empty() && std::any_of(log.calls.begin(), log.calls.end(), [](auto const& c) {
            return c.kind == stand_in::Call::Kind::allocate;
        });
        out << "  camera vector    " << text(trace.camera_vector)
            << (allocated ? "  (the query created the camera's data)" : "") << "\n";
        if (trace.face_normal_given) {
            // Zero is treated differently in the two tests: a face normal at right angles to the
            // camera vector is kept, while a normal whose F.n is 0 is turned over. NaN fails both
            // comparisons and so lands on the turned side each time.
            out << "  face normal      V.f = " << num(trace.facing_product)
                << (trace.facing_product >= 0.0 ? " >= 0: kept " : " < 0 or NaN: turned over ")
                << text(trace.oriented_face_normal) << "\n";
        } else {
            out << "  face normal      none given: the camera vector stands in\n";
        }
        out << "  normal           F.n = " << num(trace.agreement_product)
            << (trace.agreement_product > 0.0 ? " > 0: kept " : " <= 0 or NaN: turned over ")
            << text(trace.oriented_normal) << "\n";
        out << "  lit sum          starts at " << w.start << " " << text(trace.lit_start) << "\n";
        // An empty list is not the same as no list: the sample still counts as lit, and the sum
        // stays at its starting colour.
        if (trace.lights.empty()) out << "  lights           the list holds no light\n";
        for (zoz7::Light_Step const& step : trace.lights) {
            OL_Light_Sample const& s = step.sample;
            out << "  light " << step.index << "          ";
            if (step.ambient) {
                out << "ambient, colour " << text(s.light_color) << ": adds colour x "
                    << w.ambient << " = " << text(step.ambient_term);
            } else {
                // A point light's sample is its colour and direction at
                // this point; the shading treats it as any other.
                std::size_t const at = static_cast<std::size_t>(step.index);
                // The bound is checked before the kind is read, so a light the description has no
                // kind for is worded as directional. With two kinds, index 2 takes that path.
                bool const point = at < d.light_kinds.size() && d.light_kinds[at] == "point";
                out << (point ? "point, colour here " : "directional, colour ")
                    << text(s.light_color) << ", direction " << text(s.light_direction) << "\n";
                out << "                   N.L = " << num(step.incidence);
                // Written as a negated "above 0" so that NaN comes here too; "<= 0" would let it
                // through to the diffuse and specular lines.
                if (!(step.incidence > 0.0)) {
                    out << ": not above 0 (or NaN), the light adds nothing at all";
                } else {
                    out << ", d = " << num(step.d) << "\n";
                    out << "                   diffuse (colour x " << w.diffuse
                        << ") x d = " << text(step.diffuse_term) << "\n";
                    out << "                   R = " << text(step.reflection)
                        << ", R.V = " << num(step.highlight);
                    // Whether there was a highlight is taken from the trace's flag and not worked
                    // out again from R.V.
                    if (step.specular) {
                        out << "\n                   specular w = (R.V)^exponent " << w.power
                            << " = " << num(step.power) << ", (colour x " << w.specular
                            << ") x w = " << text(step.specular_term);
                    } else {
                        out << ": not above the float 1e-6, no highlight";
                    }
                }
            }
            // The branches above leave their last line open; the newline that starts this text
            // ends it, whichever branch ran. The sum shown is the one after this light.
            out << "\n                   lit sum " << text(step.sum) << "\n";
        }
        out << "  result           lit sum clamped, alpha from " << w.gate << " clamped: "
            << text(trace.final_result) << "\n";
    }
    out << "  bits             " << bits(result) << "\n";
    // The two results must agree to the last bit, with no tolerance, so even a difference in
    // rounding between the shade and the traced steps is shown.
    if (!same_bits(result, trace.final_result)) {
        out << "  MISMATCH         the library's shade gave " << bits(result)
            << ", the traced steps " << bits(trace.final_result) << "\n";
    }
    return out.str();
}

}  // namespace zoz7::tools
