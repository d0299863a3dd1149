// Complex shading: the material's own colours lit with every light, starting
// from its emission, with its opacity as the alpha and as the switch between
// lit and unlit.
//
// Written once as a template over a trace (core/trace.h): the exported shade
// runs it with no trace, and zoz7-shade --explain with one that writes each
// step down.
#pragma once

#include "core/color.h"
#include "core/phong.h"
#include "core/trace.h"
#include "materials/complex/material.h"

namespace zoz7::complex {

// What sets this material's lighting apart from the others'.
struct Model {
    // V·f as (V.y·f.y + V.x·f.x) + V.z·f.z, the basic textured grouping.
    template <class T>
    static T facing(T x, T y, T z) {
        return (y + x) + z;
    }
    // N·L as (L.z·N.z + L.y·N.y) + L.x·N.x: not the basic textured grouping.
    template <class T>
    static T incidence(T x, T y, T z) {
        return (z + y) + x;
    }
    // The power stays in double.
    using Power = double;
};

template <class Trace>
OL_RGBA shade(OL_Complex_Material_Data const& m, OL_Rendition const* rendition,
              OL_Vector const* normal, OL_Point const* point, OL_RGBA const* color,
              OL_Parameter const* parameters, int /*parameter_count: no texture to pass it to*/,
              OL_Vector const* face_normal, Trace&& trace) {
    Float_Environment environment;

    // Base colour: the colour argument's r, g, b, or our own. The argument's
    // alpha plays no part: the opacity takes its place, and the trace sees it
    // there.
    OL_Color const base = color != nullptr ? rgb(*color) : m.diffuse_color;
    trace.base(rgba(base, m.opacity));

    // Both results carry the clamped opacity as their alpha.
    float const alpha = clamp_channel(m.opacity);

    // Unlit: no normal, no lights, or an opacity not above 0 (NaN included).
    // Emission belongs to the lit sum only.
    OL_Light_List const* lights = rendition->data->lighting->light_list;
    if (normal == nullptr || lights == nullptr || !(m.opacity > 0.0f)) {
        trace.unlit(normal == nullptr   ? Unlit_Reason::no_normal
                    : lights == nullptr ? Unlit_Reason::no_light_list
                                        : Unlit_Reason::not_opaque);
        OL_Color unlit = base;
        clamp(unlit);
        OL_RGBA const result = rgba(unlit, alpha);
        trace.result(result);
        return Float_Environment::settled(result);
    }

    // Lit: the sum starts at the emission, ambient lights multiply the
    // ambient colour (never the base), and only the diffuse term takes the
    // base colour, unclamped.
    Phong_Terms const terms{m.emission_color, m.ambient_color, base, m.specular_color,
                            m.specular_exponent};
    OL_Color lit = phong<Model>(rendition, *lights, *normal, point, parameters, face_normal, terms,
                                environment, trace);
    clamp(lit);
    OL_RGBA const result = rgba(lit, alpha);
    trace.result(result);
    return Float_Environment::settled(result);
}

}  // namespace zoz7::complex
