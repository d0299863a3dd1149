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
template <class Model>
OL_Vector oriented_face_normal(OL_Vector const& v, OL_Vector const* face_normal) {
    if (face_normal == nullptr) {
        return v;
    }
    double const facing = Model::facing(v, *face_normal);
    return facing >= 0.0 ? *face_normal : neg(*face_normal);
}

// Unlike the face normal, a normal perpendicular to F is turned over.
inline OL_Vector oriented_normal(OL_Vector const& f, OL_Vector const& n) {
    double const agreement = (product(f.z, n.z) + product(f.y, n.y)) + product(n.x, f.x);
    return agreement > 0.0 ? n : neg(n);
}

template <class Model>
OL_Color phong(OL_Rendition const* rendition, OL_Light_List const& lights,
               OL_Vector const& normal, OL_Point const* point,
               OL_Parameter const* parameters, OL_Vector const* face_normal,
               Phong_Terms const& terms) {
    // Compared as a float: the threshold is the float nearest one millionth.
    static constexpr double specular_threshold = static_cast<double>(1e-6f);

    OL_Color sum = terms.start;
    OL_Vector const v = rendition->data->view->camera.camera_vector();
    OL_Vector const f = oriented_face_normal<Model>(v, face_normal);
    OL_Vector const n = oriented_normal(f, normal);

    Light_Cursor cursor = &lights.head;
    for (OL_Light const* light = first(lights, cursor); light->data != nullptr;
         light = next(lights, cursor)) {
        OL_Light_Sample const sample = light->data->illuminate(rendition, &n, point, parameters);
        OL_Color const& lc = sample.light_color;
        OL_Vector const& l = sample.light_direction;

        // Ambient: the light's colour times the material's ambient colour.
        if (is_ambient(sample)) {
            add_to(sum, mul(lc, terms.ambient));
            continue;
        }

        // A light behind the surface, or edge-on, adds nothing at all.
        double const incidence = Model::incidence(n, l);
        if (!(incidence > 0.0)) {
            continue;
        }
        float const d = static_cast<float>(incidence);

        // Diffuse: (Lc ⊙ C) × N·L.
        add_to(sum, scale(mul(lc, terms.diffuse), d));

        // Mirror direction R = 2(N·L)N − L, unnormalised like everything else.
        OL_Vector const r = sub(scale(OL_Vector{2.0f * n.x, 2.0f * n.y, 2.0f * n.z}, d), l);
        double const highlight = (product(r.z, v.z) + product(r.y, v.y)) + product(r.x, v.x);
        if (!(highlight > specular_threshold)) {
            continue;
        }

        // Specular: (Lc ⊙ specular) × (R·V)^exponent.
        double const w = Model::power(static_cast<float>(highlight), terms.exponent);
        add_to(sum, scale(mul(lc, terms.specular), w));
    }
    return sum;
}

}  // namespace zoz7
