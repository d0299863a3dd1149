// The lit path that every material shares: orient the face normal toward the
// viewer, turn the normal to agree with it, and add each light's ambient, or
// diffuse and specular, term to the lit sum.
//
// The materials differ in a few details, which each one states in its own
// Model (see materials/*/shading.h):
//   facing(V, f)     the grouping of V·f
//   incidence(N, L)  the grouping of N·L
//   power(s, e)      the specular power, rounded to float or not
// and in the colours it hands in through Phong_Terms.
#pragma once

#include <cmath>

#include "core/camera.h"
#include "core/color.h"
#include "core/lights.h"
#include "core/trace.h"
#include "host/rendition.h"

namespace zoz7 {

struct Phong_Terms {
    OL_Color start;     // where the lit sum starts
    OL_Color ambient;   // what an ambient light's colour multiplies
    OL_Color diffuse;   // what a light's colour multiplies in the diffuse term
    OL_Color specular;  // what a light's colour multiplies in the highlight
    float exponent;
};

// What the lit path keeps of one light between its illuminate call and its
// turn at the lit sum. Only the fields on the light's own path are set:
// incidence for a directional light, d, reflection, highlight and specular
// where N·L > 0, power where R·V passes the threshold.
struct Light_Values {
    OL_Light_Sample sample;
    bool ambient;
    bool specular;
    double incidence;  // N·L, unrounded
    float d;           // N·L rounded
    OL_Vector reflection;
    double highlight;  // R·V, unrounded
    double power;
};

// The camera vector is the face normal when there is none; a face normal
// seen edge-on (V·f exactly 0) is kept as it is.
template <class Model, class Trace = No_Trace>
OL_Vector oriented_face_normal(OL_Vector const& v, OL_Vector const* face_normal,
                               Trace&& trace = Trace{}) {
    if (face_normal == nullptr) {
        trace.face_normal(v, false, 0.0);
        return v;
    }
    double const facing = Model::facing(v, *face_normal);
    OL_Vector const f = facing >= 0.0 ? *face_normal : neg(*face_normal);
    trace.face_normal(f, true, facing);
    return f;
}

// Unlike the face normal, a normal perpendicular to F is turned over.
template <class Trace = No_Trace>
OL_Vector oriented_normal(OL_Vector const& f, OL_Vector const& n, Trace&& trace = Trace{}) {
    double const agreement = (product(f.z, n.z) + product(f.y, n.y)) + product(n.x, f.x);
    OL_Vector const oriented = agreement > 0.0 ? n : neg(n);
    trace.normal(oriented, agreement);
    return oriented;
}

template <class Model, class Trace = No_Trace>
OL_Color phong(OL_Rendition const* rendition, OL_Light_List const& lights,
               OL_Vector const& normal, OL_Point const* point,
               OL_Parameter const* parameters, OL_Vector const* face_normal,
               Phong_Terms const& terms, Trace&& trace = Trace{}) {
    // Compared as a float: the threshold is the float nearest one millionth.
    static constexpr double specular_threshold = static_cast<double>(1e-6f);

    OL_Color sum = terms.start;
    trace.lit(sum);
    OL_Vector const v = rendition->data->view->camera.camera_vector();
    trace.camera(v);
    OL_Vector const f = oriented_face_normal<Model>(v, face_normal, trace);
    OL_Vector const n = oriented_normal(f, normal, trace);
    OL_Vector const two_n{2.0f * n.x, 2.0f * n.y, 2.0f * n.z};  // exact

    // The lights are taken a group at a time: each one's illuminate, in list
    // order; then each one's dot products; then the powers of those with a
    // highlight, back to back; then, in list order, each one's terms into
    // the lit sum. A pow is what a light costs most, and its result is only
    // wanted by the sum, so a group's powers can all be under way at once
    // instead of one waiting for the sum of the light before. Nothing but
    // the sum carries from one light to the next, so each light's values,
    // the calls, their arguments and their order, and the order of the
    // additions are exactly those of taking one light at a time.
    constexpr int group = 8;
    Light_Values x[group];
    Light_Cursor cursor = &lights.head;
    OL_Light const* light = first(lights, cursor);
    int index = 0;
    while (light->data != nullptr) {
        int count = 0;
        for (; count < group && light->data != nullptr; ++count, light = next(lights, cursor)) {
            x[count].sample = light->data->illuminate(rendition, &n, point, parameters);
        }

        for (int k = 0; k < count; ++k) {
            Light_Values& y = x[k];
            OL_Vector const l = y.sample.light_direction;
            bool const ambient = is_ambient(y.sample);
            bool specular = false;
            if (!ambient) {
                double const incidence = Model::incidence(n, l);
                y.incidence = incidence;
                if (incidence > 0.0) {
                    float const d = static_cast<float>(incidence);
                    // Mirror direction R = 2(N·L)N − L, with N·L rounded, unnormalised
                    // like everything else.
                    OL_Vector const r = sub(scale(two_n, d), l);
                    double const highlight =
                        (product(r.z, v.z) + product(r.y, v.y)) + product(r.x, v.x);
                    y.d = d;
                    y.reflection = r;
                    y.highlight = highlight;
                    specular = highlight > specular_threshold;
                }
            }
            y.ambient = ambient;
            y.specular = specular;
        }

        for (int k = 0; k < count; ++k) {
            if (x[k].specular) {
                x[k].power = Model::power(static_cast<float>(x[k].highlight), terms.exponent);
            }
        }

        for (int k = 0; k < count; ++k, ++index) {
            Light_Values const& y = x[k];
            OL_Color const& lc = y.sample.light_color;
            Light_Step step{};
            step.index = index;
            step.sample = y.sample;
            if (y.ambient) {
                // Ambient: the light's colour times the material's ambient colour.
                step.ambient = true;
                step.ambient_term = mul(lc, terms.ambient);
                add_to(sum, step.ambient_term);
            } else if (step.incidence = y.incidence; y.incidence > 0.0) {
                // Diffuse: (Lc ⊙ C) × N·L, with N·L rounded first.
                step.d = y.d;
                step.diffuse_term = scale(mul(lc, terms.diffuse), y.d);
                add_to(sum, step.diffuse_term);
                step.reflection = y.reflection;
                step.highlight = y.highlight;
                if (y.specular) {
                    // Specular: (Lc ⊙ specular) × (R·V)^exponent.
                    step.specular = true;
                    step.power = y.power;
                    step.specular_term = scale(mul(lc, terms.specular), y.power);
                    add_to(sum, step.specular_term);
                }
            }
            // Otherwise the light is behind the surface, edge-on or NaN: it
            // adds nothing at all.
            step.sum = sum;
            trace.light(step);
        }
    }
    return sum;
}

}  // namespace zoz7
