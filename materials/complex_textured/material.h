// Complex textured material: seven texture slots with their parameter
// indices over the complex colour terms. The diffuse, specular and emission
// textures lay over their own colours when shading; the other four slots are
// only held, so that a record written by an application keeps them.
//
// Fields, in order, and what the constructor leaves in them:
//   texture                 OL_Texture  none      over the colour argument or diffuse_color
//   specular_texture        OL_Texture  none      over specular_color
//   texture_3               OL_Texture  none      held, copied, released; never shaded
//   texture_4               OL_Texture  none      held, copied, released; never shaded
//   emission_texture        OL_Texture  none      over emission_color
//   texture_6               OL_Texture  none      held, copied, released; never shaded
//   texture_7               OL_Texture  none      held, copied, released; never shaded
//   texture_index           int         0         the element of the parameters for texture
//   specular_texture_index  int         0         ... for specular_texture
//   texture_3_index         int         0         never read by shading
//   texture_4_index         int         0         never read by shading
//   emission_texture_index  int         0         ... for emission_texture
//   texture_6_index         int         0         never read by shading
//   texture_7_index         int         0         never read by shading
//   diffuse_color           OL_Color    0, 0, 0   used, alpha opacity, when shade gets no colour
//   ambient_color           OL_Color    0.7f      in each channel; multiplies ambient lights
//   specular_color          OL_Color    1, 1, 1   under the specular texture; the highlight
//   color_4                 OL_Color    0, 0, 0   never read by shading
//   color_5                 OL_Color    0, 0, 0   never read by shading
//   emission_color          OL_Color    0, 0, 0   under the emission texture; starts the lit sum
//   specular_exponent       float       5         exponent of the highlight
//   opacity                 float       1         alpha of diffuse_color; gates lighting
//   scalar_3                float       1         never read by shading
//
// An index selects an element of the parameters that shade receives; one
// that selects none leaves its stage untextured. diffuse_color is the
// owner's to set; it starts at zero so that reading it is never undefined.
#pragma once

#include "core/counted.h"  // the handles' copying and destruction
#include "core/export.h"
#include "host/ruvoz7.h"

class OL_Complex_Textured_Material_Data : public OL_Material_Data {
public:
    ZOZ7_API OL_Complex_Textured_Material_Data();
    ~OL_Complex_Textured_Material_Data() override;

    ZOZ7_API OL_Counted* copy() const override;
    ZOZ7_API OL_Shader_Type type() const override;
    ZOZ7_API OL_Texture diffuse_texture() const override;
    ZOZ7_API OL_RGBA shade(OL_Rendition const* rendition, OL_Vector const* normal,
                           OL_Point const* point, OL_RGBA const* color,
                           OL_Parameter const* parameters, int parameter_count,
                           OL_Vector const* face_normal) const override;

    OL_Texture texture;
    OL_Texture specular_texture;
    OL_Texture texture_3;
    OL_Texture texture_4;
    OL_Texture emission_texture;
    OL_Texture texture_6;
    OL_Texture texture_7;
    int texture_index;
    int specular_texture_index;
    int texture_3_index;
    int texture_4_index;
    int emission_texture_index;
    int texture_6_index;
    int texture_7_index;
    OL_Color diffuse_color;
    OL_Color ambient_color;
    OL_Color specular_color;
    OL_Color color_4;
    OL_Color color_5;
    OL_Color emission_color;
    float specular_exponent;
    float opacity;
    float scalar_3;

private:
    // The copy pattern: a fresh base, shared textures, fields bit for bit.
    OL_Complex_Textured_Material_Data(OL_Complex_Textured_Material_Data const& source);
};

class OL_Complex_Textured_Material : public OL_Material {
public:
    ZOZ7_API OL_Complex_Textured_Material();
};

static_assert(sizeof(OL_Complex_Textured_Material) == sizeof(void*), "a handle is one pointer");
