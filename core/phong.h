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

    Light_Cursor cursor = &lights.head;
    int index = 0;
    for (OL_Light const* light = first(lights, cursor); light->data != nullptr;
         light = next(lights, cursor), ++index) {
        Light_Step step{};
        step.index = index;
        step.sample = light->data->illuminate(rendition, &n, point, parameters);
        OL_Color const& lc = step.sample.light_color;
        OL_Vector const& l = step.sample.light_direction;

        if (is_ambient(step.sample)) {
            // Ambient: the light's colour times the material's ambient colour.
            step.ambient = true;
            step.ambient_term = mul(lc, terms.ambient);
            add_to(sum, step.ambient_term);
        } else if (step.incidence = Model::incidence(n, l); step.incidence > 0.0) {
            // Diffuse: (Lc ⊙ C) × N·L, with N·L rounded first.
            step.d = static_cast<float>(step.incidence);
            step.diffuse_term = scale(mul(lc, terms.diffuse), step.d);
            add_to(sum, step.diffuse_term);

            // Mirror direction R = 2(N·L)N − L, unnormalised like everything else.
            step.reflection = sub(scale(OL_Vector{2.0f * n.x, 2.0f * n.y, 2.0f * n.z}, step.d), l);
            OL_Vector const& r = step.reflection;
            step.highlight = (product(r.z, v.z) + product(r.y, v.y)) + product(r.x, v.x);
            if (step.highlight > specular_threshold) {
                // Specular: (Lc ⊙ specular) × (R·V)^exponent.
                step.specular = true;
                step.power = Model::power(static_cast<float>(step.highlight), terms.exponent);
                step.specular_term = scale(mul(lc, terms.specular), step.power);
                add_to(sum, step.specular_term);
            }
        }
        // Otherwise the light is behind the surface, edge-on or NaN: it adds
        // nothing at all.
        step.sum = sum;
        trace.light(step);
    }
    return sum;
}

}  // namespace zoz7
