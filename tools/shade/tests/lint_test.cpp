// Every --lint finding against the material's own shading: each description
// of the lint table is shaded with the trace that --explain prints, and what
// the finding says happens is looked for there.
#include "tools/common/lint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tools/common/json_access.h"
#include "tools/common/json_reader.h"
#include "tools/common/report.h"

namespace {

using zoz7::tools::Description;
using zoz7::tools::Finding;
using zoz7::tools::Finding_Kind;
using zoz7::tools::Lookup_Miss;
using zoz7::tools::Sample;
using zoz7::tools::Scaled_Vector;
using zoz7::tools::Trace_Log;

struct Case {
    std::size_t line;
    std::string text;
};

// A failure names the line in the table, which is easier to find than a printed copy of the JSON.
void PrintTo(Case const& c, std::ostream* out) { *out << "lint.jsonl line " << c.line; }

// Called when the tests are registered, before any test body runs. Empty lines give no case but
// are still counted, so a case keeps its line number in the file. A file that does not open gives
// an empty vector.
std::vector<Case> cases() {
    std::vector<Case> out;
    std::ifstream in(ZOZ7_LINT_CASES);
    std::string text;
    for (std::size_t line = 1; std::getline(in, text); ++line) {
        if (!text.empty()) out.push_back({line, text});
    }
    return out;
}

// Keeps a sample together with the trace of one shading of it, because the textures in the trace
// are turned back into slots by this sample's slot_of. The shading runs in the constructor's body,
// when the trace and result members already exist.
struct Shaded {
    explicit Shaded(Description const& d) : sample(d) { result = sample.shade_traced(trace); }
    Sample sample;
    Trace_Log trace;
    OL_RGBA result{};
};

// Every name but the first two falls to emission, so a further slot needs its own branch here.
zoz7::Stage stage_of(std::string_view slot) {
    return slot == "texture"            ? zoz7::Stage::diffuse
           : slot == "specular_texture" ? zoz7::Stage::specular
                                        : zoz7::Stage::emission;
}

// The tolerance is relative, one part in a thousand: for a wanted 2 it admits about 1.998 to
// 2.002. A wanted 0 is met only by exactly 0, and a NaN on either side fails.
bool close_to(double got, double want) { return std::abs(got - want) <= 1e-3 * std::abs(want); }

// The exponent's claims hold light by light: s is R.V as the power takes it.
void check_exponent(Finding const& f, Trace_Log const& trace, OL_RGBA const& result) {
    // Both flags gather over all the lights, for the two checks after the loop.
    bool any_nan = false;
    bool any_power = false;
    for (zoz7::Light_Step const& step : trace.lights) {
        // No power was taken for a light without a highlight, so the claims about the exponent say
        // nothing of it.
        if (!step.highlit) continue;
        any_power = true;
        // Narrowed before it is compared with 1, because rounding can decide the case: 1.00000001
        // as a double becomes exactly 1 as a float.
        float const s = static_cast<float>(step.highlight);
        double const w = step.power;
        SCOPED_TRACE("light " + std::to_string(step.index) + ", R.V " + std::to_string(s));
        switch (f.kind) {
            case Finding_Kind::exponent_nan:
                // pow gives 1 for a base of exactly 1 even when the exponent is NaN; other bases
                // give NaN.
                if (s == 1.0f) {
                    EXPECT_EQ(w, 1.0);
                } else {
                    EXPECT_TRUE(std::isnan(w)) << w;
                }
                any_nan |= std::isnan(w);
                break;
            case Finding_Kind::exponent_zero:
                EXPECT_EQ(w, 1.0);
                break;
            case Finding_Kind::exponent_negative:
                // A negative exponent turns the order round about 1: with -2, an s of 0.5 gives 4
                // and an s of 2 gives 0.25. The finding's edge_power must be an upper bound for
                // the powers seen.
                EXPECT_TRUE(s < 1.0f ? w > 1.0 : s == 1.0f ? w == 1.0 : w < 1.0) << w;
                EXPECT_LE(w, f.edge_power);
                break;
            case Finding_Kind::exponent_minus_infinity:
                // The limits of pow at minus infinity, with 1 again the fixed point. The next case
                // has the two outer results exchanged.
                EXPECT_EQ(w, s < 1.0f ? HUGE_VAL : s == 1.0f ? 1.0 : 0.0);
                break;
            case Finding_Kind::exponent_infinity:
                EXPECT_EQ(w, s < 1.0f ? 0.0 : s == 1.0f ? 1.0 : HUGE_VAL);
                break;
            case Finding_Kind::exponent_huge:
                // The claim runs one way only: a power of at least 1/256 needs an s above the
                // threshold. A smaller power says nothing about s.
                if (w >= 1.0 / 256.0) {
                    EXPECT_GT(s, f.threshold);
                }
                break;
            default:
                break;
        }
    }
    // The finding says whether this description has any highlight at all, and that must agree with
    // the trace in both directions.
    EXPECT_EQ(any_power, f.highlights_here);
    // One NaN power among the lights is enough to bring all three colour channels of the result to
    // 0.
    if (any_nan) {
        EXPECT_EQ(result.r, 0.0f);
        EXPECT_EQ(result.g, 0.0f);
        EXPECT_EQ(result.b, 0.0f);
    }
}

// The numbers a length finding gives are those of the shading run both
// ways, and scale as the length says.
void check_length(Finding const& f, Description const& d, Trace_Log const& trace) {
    // Shades a changed description in which the finding's vector has unit length. Below, g is a
    // light's step as given and u the same light's step in this second run.
    Shaded const unit(zoz7::tools::with_unit_vector(d, f.vector, f.light));
    ASSERT_FALSE(f.scales.empty());
    for (zoz7::tools::Light_Scale const& s : f.scales) {
        SCOPED_TRACE("light " + std::to_string(s.light));
        // A negative index would become a huge unsigned number here and fail the bound check that
        // follows.
        auto const k = static_cast<std::size_t>(s.light);
        ASSERT_LT(k, trace.lights.size());
        zoz7::Light_Step const& g = trace.lights[k];
        zoz7::Light_Step const& u = unit.trace.lights[k];
        // Exact equality is asked for, since the finding must give the very numbers of the shading
        // and not approximations.
        EXPECT_EQ(s.incidence_given, g.incidence);
        EXPECT_EQ(s.incidence_unit, u.incidence);
        EXPECT_EQ(s.lit_given, g.incidence > 0.0);
        EXPECT_EQ(s.lit_unit, u.incidence > 0.0);
        // The highlight is compared only where N.L is above 0; for a light that is not lit the
        // finding's value is left unchecked.
        if (s.lit_given) {
            EXPECT_EQ(s.highlight_given, g.highlight);
        }
        if (s.lit_unit) {
            EXPECT_EQ(s.highlight_unit, u.highlight);
        }
        EXPECT_EQ(s.power_given.has_value(), g.highlit);
        EXPECT_EQ(s.power_unit.has_value(), u.highlit);
        // Written as a negation so that a NaN length comes here along with 0. No ratio can be
        // formed for either, so the check is that such a normal lights nothing and such a camera
        // vector gives no highlight.
        if (!(f.length > 0.0)) {
            EXPECT_FALSE(f.vector == Scaled_Vector::normal && g.incidence > 0.0);
            EXPECT_FALSE(f.vector == Scaled_Vector::camera_vector && g.highlit);
            continue;
        }
        // The ratios need the light lit in both runs, which also keeps the divisor u.incidence
        // above 0.
        if (!s.lit_given || !s.lit_unit) continue;
        // N.L scales with the normal's and the light's lengths, not the camera's.
        double const diffuse = f.vector == Scaled_Vector::camera_vector ? 1.0 : f.length;
        // With a normal of length 2, an N.L of 0.6 against the unit one is 1.2 as given, a ratio
        // of 2. For a camera vector of any length the ratio stays 1.
        EXPECT_TRUE(close_to(g.incidence / u.incidence, diffuse)) << g.incidence / u.incidence;
        EXPECT_TRUE(close_to(static_cast<double>(g.d) / static_cast<double>(u.d), diffuse));
        // R = 2(N.L)N - L and R.V scale with the light's and the camera's.
        if (f.vector != Scaled_Vector::normal && u.highlight != 0.0) {
            EXPECT_TRUE(close_to(g.highlight / u.highlight, f.length)) << g.highlight / u.highlight;
        }
    }
}

class Lint_Claims : public ::testing::TestWithParam<Case> {};

TEST_P(Lint_Claims, HoldInTheTracedShading) {
    Description const d = zoz7::tools::parse_description(zoz7::tools::parse_json(GetParam().text));
    std::vector<Finding> const findings = zoz7::tools::lint_findings(d);
    // Without this, a line that yields no finding would pass with nothing checked.
    ASSERT_FALSE(findings.empty()) << "every line of the table has something to find";
    // One shading serves every finding of the line; only the length check runs another.
    Shaded const shaded(d);
    Trace_Log const& trace = shaded.trace;
    for (Finding const& f : findings) {
        SCOPED_TRACE(f.subject + ": " + f.text);
        switch (f.kind) {
            case Finding_Kind::unset_base_color:
                EXPECT_FALSE(d.color.has_value());
                EXPECT_EQ(trace.base_color.r, 0.0f);
                EXPECT_EQ(trace.base_color.g, 0.0f);
                EXPECT_EQ(trace.base_color.b, 0.0f);
                break;
            case Finding_Kind::unset_ambient_color: {
                bool any = false;
                // One light that takes the ambient colour in is enough to make the unset field
                // matter.
                for (zoz7::Light_Step const& step : trace.lights) any |= step.ambient;
                EXPECT_TRUE(any);
                break;
            }
            case Finding_Kind::slot_not_read:
                for (zoz7::tools::Stage_Step const& step : trace.stages) {
                    // The slot must not turn up in any stage of the trace, whether or not the
                    // stage looked its texture up.
                    EXPECT_NE(shaded.sample.slot_of(step.texture), f.slot);
                }
                break;
            // The stage has to occur, use this slot and yet make no lookup. The flag seen is
            // needed because the loop alone would pass if the stage were absent. The reason must
            // be null parameters exactly when the description gives none.
            case Finding_Kind::texture_skipped: {
                bool seen = false;
                for (zoz7::tools::Stage_Step const& step : trace.stages) {
                    if (step.stage != stage_of(f.slot->name)) continue;
                    seen = true;
                    EXPECT_FALSE(step.looked_up);
                    EXPECT_EQ(shaded.sample.slot_of(step.texture), f.slot);
                }
                EXPECT_TRUE(seen);
                EXPECT_EQ(f.miss == Lookup_Miss::null_parameters, !d.parameters.has_value());
                break;
            }
            case Finding_Kind::emission_hidden:
                EXPECT_EQ(trace.unlit_reason, zoz7::Unlit_Reason::not_opaque);
                break;
            case Finding_Kind::no_light_list:
                EXPECT_EQ(trace.unlit_reason, zoz7::Unlit_Reason::no_light_list);
                break;
            case Finding_Kind::empty_light_list:
                // An empty list is not the same as no list: shading still takes the lit path, so
                // there is no unlit reason, and the result is the lit start clamped to 0..1. A
                // start of 1.5 comes out as 1.
                EXPECT_FALSE(trace.unlit_reason.has_value());
                EXPECT_TRUE(trace.lights.empty());
                EXPECT_EQ(shaded.result.r, std::min(std::max(trace.lit_start.r, 0.0f), 1.0f));
                break;
            case Finding_Kind::exponent_nan:
            case Finding_Kind::exponent_zero:
            case Finding_Kind::exponent_negative:
            case Finding_Kind::exponent_minus_infinity:
            case Finding_Kind::exponent_infinity:
            case Finding_Kind::exponent_huge:
                check_exponent(f, trace, shaded.result);
                break;
            case Finding_Kind::vector_length:
                check_length(f, d, trace);
                break;
            case Finding_Kind::color_outside: {
                // Taken as it stands: the base colour is the field's, unclamped.
                zoz7::tools::Field_Info const* field = d.material->field(f.subject);
                ASSERT_NE(field, nullptr);
                OL_Color const* given = nullptr;
                // The loop does not stop at a match, so if a field is given more than once the
                // last value is used.
                for (zoz7::tools::Field_Value const& v : d.fields) {
                    if (v.field == field) given = &v.color;
                }
                ASSERT_NE(given, nullptr);
                EXPECT_TRUE(f.value < 0.0f || f.value > 1.0f) << f.value;
                // The field is the base colour only when no colour argument is given. It must
                // arrive unchanged, so a 255 is still 255 at this point and not 1.
                if (f.subject == "diffuse_color" && !d.color) {
                    EXPECT_EQ(trace.base_color.r, given->r);
                    EXPECT_EQ(trace.base_color.g, given->g);
                    EXPECT_EQ(trace.base_color.b, given->b);
                }
                for (float c : {given->r, given->g, given->b}) {
                    if (f.byte_scale) {
                        // The hint of a 0-255 scale needs every channel to be a whole number in
                        // that range: 128 fits, while 0.5 in any channel rules it out.
                        EXPECT_TRUE(c >= 0.0f && c <= 255.0f && c == std::floor(c));
                    }
                }
                for (float c : {shaded.result.r, shaded.result.g, shaded.result.b}) {
                    // Whatever the field held, the final colour lies within 0..1. A NaN would fail
                    // here too, as both comparisons are false for it.
                    EXPECT_TRUE(c >= 0.0f && c <= 1.0f) << c;
                }
                break;
            }
            case Finding_Kind::scalar_outside:
                // A value of 1.5 must come out as an alpha of 1, and -0.2 as 0.
                EXPECT_EQ(shaded.result.a, std::min(std::max(f.value, 0.0f), 1.0f));
                // The text speaks of "unlit" exactly when the trace gives not_opaque as the
                // reason. An empty unlit_reason compares unequal, so the word must then be absent.
                EXPECT_EQ(f.text.find("unlit") != std::string::npos,
                          trace.unlit_reason == zoz7::Unlit_Reason::not_opaque);
                break;
            case Finding_Kind::blend_alpha_outside:
            case Finding_Kind::not_finite:
                break;  // about the value alone
        }
    }
    // What lint prints is these findings, one a line.
    std::vector<std::string> const lines = zoz7::tools::lint_report(d);
    ASSERT_EQ(lines.size(), findings.size());
}

INSTANTIATE_TEST_SUITE_P(Table, Lint_Claims, ::testing::ValuesIn(cases()));

}  // namespace

namespace {

struct Suggestion {
    char const* key;
    char const* meant;  // null: no suggestion
};

// The nearest known key within two edits, and none when two are as near
// or the key is known already.
TEST(Did_You_Mean, NamesTheNearestKeyWithinTwoEdits) {
    std::initializer_list<std::string_view> const keys = {"normal", "face_normal", "color",
                                                          "camera", "point",       "lights"};
    Suggestion const cases[] = {
        {"nromal", "normal"}, {"colour", "color"},   {"facenormal", "face_normal"},
        {"light", "lights"},  {"normal", nullptr},   {"zzz", nullptr},
        {"paint", "point"},   {"cmaera_x", nullptr}, {"", nullptr},
    };
    // "colour" is one deletion away from "color". "cmaera_x" needs two deletions for its ending
    // besides the swapped letters, which is past the limit. "normal" is itself a key, so nothing
    // is suggested.
    for (Suggestion const& c : cases) {
        auto const got = zoz7::tools::closest_name(c.key, keys);
        if (c.meant == nullptr) {
            // GoogleTest evaluates what is streamed only when the check fails, so got is
            // dereferenced only when it holds a value.
            EXPECT_FALSE(got.has_value()) << c.key << " -> " << *got;
        } else {
            // value_or turns a missing suggestion into a readable mismatch instead of reading an
            // empty optional.
            EXPECT_EQ(got.value_or("<none>"), c.meant) << c.key;
        }
    }
    // "caw" is one replacement away from both keys, so neither is nearer and no suggestion may be
    // made.
    std::initializer_list<std::string_view> const tied = {"cat", "car"};
    EXPECT_FALSE(zoz7::tools::closest_name("caw", tied).has_value());
}

}  // namespace
