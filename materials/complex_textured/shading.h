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

// One stage's lookup: the element its index selects, and once looked up
// the texel and the flags its texture held when the lookup returned.
struct Stage_Texel {
    OL_Texture_Data const* data;
    OL_Parameter const* element;  // null: no lookup
    OL_RGBA texel;
    Texel_Flags flags;
};

inline Stage_Texel stage_texel(OL_Texture const& texture, int index, OL_Parameter const* parameters,
                               int parameter_count) {
    OL_Texture_Data const* data = texture.data;
    return {data, data != nullptr ? selected(parameters, parameter_count, index) : nullptr, {}, {}};
}

// Always one element, whatever count the caller gave; the caller has handed
// the host its state. The flags are read as the lookup returns, before the
// next stage's lookup can change them.
__attribute__((always_inline)) inline void look_up(Stage_Texel& s, OL_Point const* point,
                                                   OL_Vector const* normal,
                                                   OL_Rendition const* rendition) {
    if (s.element != nullptr) {
        s.texel = s.data->lookup(s.element, 1, point, normal, rendition);
        s.flags = {s.data->modulate, s.data->blend};
    }
}

// One colour stage: the stage's texel replaces, modulates or blends the
// colour under it; with no texture or no element, that colour. Always inlined (as the
// lookup): called, a stage hands its colour back through memory, and
// reading it whole waits for the stores of its parts.
template <class Trace>
__attribute__((always_inline)) inline OL_RGBA color_stage(Stage stage, Stage_Texel const& s,
                                                          OL_RGBA const& under, Trace& trace) {
    bool const looked_up = s.element != nullptr;
    OL_RGBA const staged = looked_up ? lay_texel(s.flags, under, s.texel) : under;
    trace.stage(stage, s.data, looked_up, s.texel, staged);
    return staged;
}

template <class Trace>
OL_RGBA shade(OL_Complex_Textured_Material_Data const& m, OL_Rendition const* rendition,
              OL_Vector const* normal, OL_Point const* point, OL_RGBA const* color,
              OL_Parameter const* parameters, int parameter_count, OL_Vector const* face_normal,
              Trace&& trace) {
    Float_Environment environment;

    // Base colour: the colour argument, or our own with the opacity as alpha.
    OL_RGBA const base = color != nullptr ? *color : rgba(m.diffuse_color, m.opacity);
    trace.base(base);

    // All three stages run before the lighting decision, so an unlit sample
    // still looks its textures up. Their lookups, in stage order, make one
    // stretch of the host's calls, where one for each cost its own switch of
    // the host's state (under wine, paired: at 16 lights 1.105-1.133 times
    // the floor against 1.075, at 4 lights 1.26-1.33 against 1.22).
    Stage_Texel diffuse_texel =
        stage_texel(m.texture, m.texture_index, parameters, parameter_count);
    Stage_Texel specular_texel =
        stage_texel(m.specular_texture, m.specular_texture_index, parameters, parameter_count);
    Stage_Texel emission_texel =
        stage_texel(m.emission_texture, m.emission_texture_index, parameters, parameter_count);
    if (diffuse_texel.element != nullptr || specular_texel.element != nullptr ||
        emission_texel.element != nullptr) {
        Float_Environment::Host_Calls const host(environment);
        look_up(diffuse_texel, point, normal, rendition);
        look_up(specular_texel, point, normal, rendition);
        look_up(emission_texel, point, normal, rendition);
    }
    // The specular and emission stages keep only red, green and blue.
    OL_RGBA surface = color_stage(Stage::diffuse, diffuse_texel, base, trace);
    OL_Color const specular =
        rgb(color_stage(Stage::specular, specular_texel, rgba(m.specular_color, 1.0f), trace));
    OL_Color const emission =
        rgb(color_stage(Stage::emission, emission_texel, rgba(m.emission_color, 1.0f), trace));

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
