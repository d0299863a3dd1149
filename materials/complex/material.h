// Complex material: no texture, but separate ambient, diffuse, specular and
// emission colours, a specular exponent and an opacity.
//
// Fields, in order, and what the constructor leaves in them:
//   diffuse_color      OL_Color  0, 0, 0   used when shade gets no colour
//   ambient_color      OL_Color  0, 0, 0   multiplies each ambient light
//   specular_color     OL_Color  1, 1, 1   multiplies each light in the highlight
//   color_4            OL_Color  0, 0, 0   kept and copied; shading never reads it
//   color_5            OL_Color  0, 0, 0   kept and copied; shading never reads it
//   emission_color     OL_Color  0, 0, 0   where the lit sum starts
//   specular_exponent  float     5         exponent of the highlight
//   opacity            float     1         the result's alpha; not above 0 means unlit
//
// diffuse_color and ambient_color are the owner's to set; they start at zero
// so that reading them is never undefined.
#pragma once

#include "core/counted.h"  // the handles' copying and destruction
#include "core/export.h"
#include "host/ruvoz7.h"

class OL_Complex_Material_Data : public OL_Material_Data {
public:
    ZOZ7_API OL_Complex_Material_Data();
    ~OL_Complex_Material_Data() override;

    ZOZ7_API OL_Counted* copy() const override;
    ZOZ7_API OL_Shader_Type type() const override;
    ZOZ7_API OL_Texture diffuse_texture() const override;
    ZOZ7_API OL_RGBA shade(OL_Rendition const* rendition, OL_Vector const* normal,
                           OL_Point const* point, OL_RGBA const* color,
                           OL_Parameter const* parameters, int parameter_count,
                           OL_Vector const* face_normal) const override;

    OL_Color diffuse_color;
    OL_Color ambient_color;
    OL_Color specular_color;
    OL_Color color_4;
    OL_Color color_5;
    OL_Color emission_color;
    float specular_exponent;
    float opacity;

private:
    // The copy pattern: a fresh base, the twenty floats bit for bit.
    OL_Complex_Material_Data(OL_Complex_Material_Data const& source);
};

class OL_Complex_Material : public OL_Material {
public:
    ZOZ7_API OL_Complex_Material();
};

static_assert(sizeof(OL_Complex_Material) == sizeof(void*), "a handle is one pointer");
