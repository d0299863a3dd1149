// Complex textured shading: three textures lay over the diffuse, specular
// and emission colours, the emission colour starts the lit sum, and the
// surface alpha decides whether the sample is lit.
//
// Written once as a template over a trace (core/trace.h): the exported shade
// runs it with no trace, and zoz7-shade --explain with one that writes each
// step down.
#pragma once

#include "core/color.h"
#include "core/phong.h"
#include "core/texture_stage.h"
#include "core/trace.h"
#include "materials/complex_textured/material.h"

namespace zoz7::complex_textured {

// What sets this material's lighting apart from the others'.
struct Model {
    // V·f as (V.y·f.y + V.z·f.z) + V.x·f.x: not the basic textured grouping.
    template <class T>
    static T facing(T x, T y, T z) {
        return (y + z) + x;
    }
    // N·L as (L.z·N.z + L.y·N.y) + L.x·N.x: not the basic textured grouping
    // either.
    template <class T>
    static T incidence(T x, T y, T z) {
        return (z + y) + x;
    }
    // The power is rounded to float before it scales a colour.
    using Power = float;
};

// The element of parameters that index selects, or null when it selects
// none: a lookup is never handed an element outside the caller's array, and
// a negative count selects nothing.
inline OL_Parameter const* selected(OL_Parameter const* parameters, int parameter_count,
                                    int index) {
    if (parameters == nullptr || index < 0 || index >= parameter_count) {
        return nullptr;
    }
    return parameters + index;
}

// What every lookup of one shade call receives besides its own element.
struct Lookup_Arguments {
    OL_Parameter const* parameters;
    int parameter_count;
    OL_Point const* point;
    OL_Vector const* normal;  // as shade received it: possibly null, never oriented
    OL_Rendition const* rendition;
    Float_Environment& environment;  // the model's, which the lookups leave
};

// One colour stage: the texel that the stage's index selects replaces,
// modulates or blends the base; with no texture or no element, the base.
// Always inlined: called, a stage hands its colour back through memory, and
// reading it whole waits for the stores of its parts.
template <class Trace>
__attribute__((always_inline)) inline OL_RGBA colour_stage(Stage stage, OL_Texture const& texture,
                                                           int index, OL_RGBA const& base,
                                                           Lookup_Arguments const& call,
                                                           Trace& trace) {
    OL_Texture_Data const* data = texture.data;
    OL_Parameter const* element =
        data != nullptr ? selected(call.parameters, call.parameter_count, index) : nullptr;
    bool const looked_up = element != nullptr;
    OL_RGBA texel{};
    OL_RGBA colour = base;
    if (looked_up) {
        // Always one element, whatever count the caller gave.
        {
            Float_Environment::Host_Calls const host(call.environment);
            texel = data->lookup(element, 1, call.point, call.normal, call.rendition);
        }
        colour = lay_texel(*data, base, texel);
    }
    trace.stage(stage, data, looked_up, texel, colour);
    return colour;
}

template <class Trace>
OL_RGBA shade(OL_Complex_Textured_Material_Data const& m, OL_Rendition const* rendition,
              OL_Vector const* normal, OL_Point const* point, OL_RGBA const* color,
              OL_Parameter const* parameters, int parameter_count, OL_Vector const* face_normal,
              Trace&& trace) {
    Float_Environment environment;
    Lookup_Arguments const call{parameters, parameter_count, point, normal, rendition, environment};

    // Base colour: the colour argument, or our own with the opacity as alpha.
    OL_RGBA const base = color != nullptr ? *color : rgba(m.diffuse_color, m.opacity);
    trace.base(base);

    // All three stages run before the lighting decision, so an unlit sample
    // still looks its textures up. The specular and emission stages keep
    // only red, green and blue.
    OL_RGBA surface = colour_stage(Stage::diffuse, m.texture, m.texture_index, base, call, trace);
    OL_Color const specular =
        rgb(colour_stage(Stage::specular, m.specular_texture, m.specular_texture_index,
                         rgba(m.specular_color, 1.0f), call, trace));
    OL_Color const emission =
        rgb(colour_stage(Stage::emission, m.emission_texture, m.emission_texture_index,
                         rgba(m.emission_color, 1.0f), call, trace));

    // Unlit: no normal, no lights, or a surface that is not there. Neither
    // the emission colour nor any light reaches the result.
    OL_Light_List const* lights = rendition->data->lighting->light_list;
    if (normal == nullptr || lights == nullptr || !(surface.a > 0.0f)) {
        trace.unlit(normal == nullptr   ? Unlit_Reason::no_normal
                    : lights == nullptr ? Unlit_Reason::no_light_list
                                        : Unlit_Reason::not_opaque);
        clamp(surface);
        trace.result(surface);
        return Float_Environment::settled(surface);
    }

    // Lit: the emission colour starts the sum, ambient light multiplies the
    // ambient colour (not the surface), diffuse light the surface colour and
    // the highlight the specular stage's colour.
    Phong_Terms const terms{emission, m.ambient_color, rgb(surface), specular, m.specular_exponent};
    OL_Color lit = phong<Model>(rendition, *lights, *normal, point, parameters, face_normal, terms,
                                environment, trace);
    clamp(lit);
    OL_RGBA const result = rgba(lit, clamp_channel(surface.a));
    trace.result(result);
    return Float_Environment::settled(result);
}

}  // namespace zoz7::complex_textured
