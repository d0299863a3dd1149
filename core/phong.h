// The lit path that every material shares: orient the face normal toward the
// viewer, turn the normal to agree with it, and add each light's ambient, or
// diffuse and specular, term to the lit sum.
//
// The materials differ in a few details, which each one states in its own
// Model (see materials/*/shade.cpp):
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

// One light's call and the values that come before its terms: what the lit
// path keeps of a light between its call and its turn at the lit sum. Only
// the fields its path reaches are set.
struct Light_Values {
    OL_Light_Sample sample;
    bool ambient;
    bool specular;      // R·V above the threshold
    double incidence;   // N·L; directional lights only
    float d;            // N·L rounded, and below only where N·L > 0
    OL_Vector reflection;
    double highlight;   // R·V
    double power;       // specular lights only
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

    // The lights go through in groups of a few: first each one's illuminate
    // and dot products, then the powers of those that earn a highlight, back
    // to back, then their terms into the lit sum in list order. A pow then
    // need not wait for the work of the light before it, which is most of
    // what a light costs. Only the sum links one light to the next, so every
    // light's values, every call and its arguments and the order of the calls
    // and of the additions are those of taking the lights one at a time.
    constexpr int group = 4;
    Light_Values values[group];

    Light_Cursor cursor = &lights.head;
    OL_Light const* light = first(lights, cursor);
    int index = 0;
    while (light->data != nullptr) {
        int count = 0;
        for (; count < group && light->data != nullptr; ++count, light = next(lights, cursor)) {
            Light_Values& x = values[count];
            x.sample = light->data->illuminate(rendition, &n, point, parameters);
            OL_Vector const& l = x.sample.light_direction;
            x.ambient = is_ambient(x.sample);
            x.specular = false;
            if (!x.ambient && (x.incidence = Model::incidence(n, l), x.incidence > 0.0)) {
                // N·L is rounded before the diffuse term and R use it.
                x.d = static_cast<float>(x.incidence);
                // Mirror direction R = 2(N·L)N − L, unnormalised like everything else.
                x.reflection = sub(scale(OL_Vector{2.0f * n.x, 2.0f * n.y, 2.0f * n.z}, x.d), l);
                OL_Vector const& r = x.reflection;
                x.highlight = (product(r.z, v.z) + product(r.y, v.y)) + product(r.x, v.x);
                x.specular = x.highlight > specular_threshold;
            }
        }
        for (int k = 0; k < count; ++k) {
            if (values[k].specular) {
                values[k].power =
                    Model::power(static_cast<float>(values[k].highlight), terms.exponent);
            }
        }
        for (int k = 0; k < count; ++k) {
            Light_Values const& x = values[k];
            OL_Color const& lc = x.sample.light_color;
            Light_Step step{};
            step.index = index + k;
            step.sample = x.sample;
            if (x.ambient) {
                // Ambient: the light's colour times the material's ambient colour.
                step.ambient = true;
                step.ambient_term = mul(lc, terms.ambient);
                add_to(sum, step.ambient_term);
            } else if (step.incidence = x.incidence; x.incidence > 0.0) {
                // Diffuse: (Lc ⊙ C) × d.
                step.d = x.d;
                step.diffuse_term = scale(mul(lc, terms.diffuse), x.d);
                add_to(sum, step.diffuse_term);
                step.reflection = x.reflection;
                step.highlight = x.highlight;
                if (x.specular) {
                    // Specular: (Lc ⊙ specular) × (R·V)^exponent.
                    step.specular = true;
                    step.power = x.power;
                    step.specular_term = scale(mul(lc, terms.specular), x.power);
                    add_to(sum, step.specular_term);
                }
            }
            // Otherwise the light is behind the surface, edge-on or NaN: it
            // adds nothing at all.
            step.sum = sum;
            trace.light(step);
        }
        index += count;
    }
    return sum;
}

}  // namespace zoz7
