// Basic textured shading: the texture lays over the base colour, the result
// is lit with every light, and its alpha decides whether the sample is lit.
#include <cmath>

#include "core/color.h"
#include "core/phong.h"
#include "core/texture_stage.h"
#include "materials/basic_textured/material.h"

namespace {

// What sets this material's lighting apart from the others'.
struct Basic_Textured_Model {
    static double facing(OL_Vector const& v, OL_Vector const& f) {
        using zoz7::product;
        return (product(v.y, f.y) + product(v.x, f.x)) + product(v.z, f.z);
    }
    static double incidence(OL_Vector const& n, OL_Vector const& l) {
        using zoz7::product;
        return (product(l.x, n.x) + product(l.z, n.z)) + product(l.y, n.y);
    }
    // The power stays in double.
    static double power(float s, float exponent) {
        return std::pow(static_cast<double>(s), static_cast<double>(exponent));
    }
};

}  // namespace

OL_RGBA OL_Basic_Textured_Material_Data::shade(OL_Rendition const* rendition,
                                               OL_Vector const* normal, OL_Point const* point,
                                               OL_RGBA const* color,
                                               OL_Parameter const* parameters,
                                               int parameter_count,
                                               OL_Vector const* face_normal) const {
    // Base colour: the colour argument, or our own with alpha 1.
    OL_RGBA const base = color != nullptr ? *color : zoz7::rgba(diffuse_color, 1.0f);

    // Surface colour: the texel replaces, modulates or blends the base.
    OL_RGBA surface = base;
    if (texture.data != nullptr && parameters != nullptr) {
        OL_RGBA const texel =
            texture.data->lookup(parameters, parameter_count, point, normal, rendition);
        surface = zoz7::lay_texel(*texture.data, base, texel);
    }

    // Unlit: no normal, no lights, or a surface that is not there.
    OL_Light_List const* lights = rendition->data->lighting->light_list;
    if (normal == nullptr || lights == nullptr || !(surface.a > 0.0f)) {
        zoz7::clamp(surface);
        return surface;
    }

    // Lit: ambient and diffuse light multiply the surface colour, and the
    // lit sum starts from nothing.
    OL_Color const s = zoz7::rgb(surface);
    zoz7::Phong_Terms const terms{{0.0f, 0.0f, 0.0f}, s, s, specular_color, specular_exponent};
    OL_Color lit = zoz7::phong<Basic_Textured_Model>(rendition, *lights, *normal, point,
                                                      parameters, face_normal, terms);
    zoz7::clamp(lit);
    return zoz7::rgba(lit, zoz7::clamp_channel(surface.a));
}
