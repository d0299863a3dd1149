// Basic textured shading: the texture lays over the base colour, the result
// is lit with every light, and its alpha decides whether the sample is lit.
//
// Written once as a template over a trace (core/trace.h): the exported shade
// runs it with no trace, and zoz7-shade --explain with one that writes each
// step down.
#pragma once

#include "core/color.h"
#include "core/phong.h"
#include "core/texture_stage.h"
#include "core/trace.h"
#include "materials/basic_textured/material.h"

namespace zoz7::basic_textured {

// What sets this material's lighting apart from the others'.
struct Model {
    // V·f as (V.y·f.y + V.x·f.x) + V.z·f.z.
    template <class T>
    static T facing(T x, T y, T z) {
        return (y + x) + z;
    }
    // N·L as (L.x·N.x + L.z·N.z) + L.y·N.y.
    template <class T>
    static T incidence(T x, T y, T z) {
        return (x + z) + y;
    }
    // The power stays in double.
    using Power = double;
};

template <class Trace>
OL_RGBA shade(OL_Basic_Textured_Material_Data const& m, OL_Rendition const* rendition,
              OL_Vector const* normal, OL_Point const* point, OL_RGBA const* color,
              OL_Parameter const* parameters, int parameter_count, OL_Vector const* face_normal,
              Trace&& trace) {
    Float_Environment environment;

    // Base colour: the colour argument, or our own with alpha 1.
    OL_RGBA const base = color != nullptr ? *color : rgba(m.diffuse_color, 1.0f);
    trace.base(base);

    // Surface colour: the texel replaces, modulates or blends the base.
    OL_RGBA surface = base;
    OL_Texture_Data const* texture = m.texture.data;
    bool const looked_up = texture != nullptr && parameters != nullptr;
    OL_RGBA texel{};
    if (looked_up) {
        {
            Float_Environment::Host_Calls const host(environment);
            texel = texture->lookup(parameters, parameter_count, point, normal, rendition);
        }
        surface = lay_texel(*texture, base, texel);
    }
    trace.stage(Stage::diffuse, texture, looked_up, texel, surface);

    // Unlit: no normal, no lights, or a surface that is not there.
    OL_Light_List const* lights = rendition->data->lighting->light_list;
    if (normal == nullptr || lights == nullptr || !(surface.a > 0.0f)) {
        trace.unlit(normal == nullptr   ? Unlit_Reason::no_normal
                    : lights == nullptr ? Unlit_Reason::no_light_list
                                        : Unlit_Reason::not_opaque);
        clamp(surface);
        trace.result(surface);
        return Float_Environment::settled(surface);
    }

    // Lit: ambient and diffuse light multiply the surface colour, and the
    // lit sum starts from nothing.
    OL_Color const s = rgb(surface);
    Phong_Terms const terms{{0.0f, 0.0f, 0.0f}, s, s, m.specular_color, m.specular_exponent};
    OL_Color lit = phong<Model>(rendition, *lights, *normal, point, parameters, face_normal, terms,
                                environment, trace);
    clamp(lit);
    OL_RGBA const result = rgba(lit, clamp_channel(surface.a));
    trace.result(result);
    return Float_Environment::settled(result);
}

}  // namespace zoz7::basic_textured
