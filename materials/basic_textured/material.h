// Basic textured material: one colour of its own, one diffuse texture laid
// over it, and a specular highlight.
//
// Fields, in order, and what the constructor leaves in them:
//   texture            OL_Texture  none      replaces, modulates or blends the colour
//   diffuse_color      OL_Color    0, 0, 0   used, alpha 1, when shade gets no colour
//   specular_color     OL_Color    1, 1, 1   multiplies each light in the highlight
//   specular_exponent  float       5         exponent of the highlight
//
// diffuse_color is the owner's to set; it starts at zero so that reading it
// is never undefined.
#pragma once

#include "core/counted.h"  // the handles' copying and destruction
#include "core/export.h"
#include "host/ruvoz7.h"

class OL_Basic_Textured_Material_Data : public OL_Material_Data {
public:
    ZOZ7_API OL_Basic_Textured_Material_Data();
    ~OL_Basic_Textured_Material_Data() override;

    ZOZ7_API OL_Counted* copy() const override;
    ZOZ7_API OL_Shader_Type type() const override;
    ZOZ7_API OL_Texture diffuse_texture() const override;
    ZOZ7_API OL_RGBA shade(OL_Rendition const* rendition, OL_Vector const* normal,
                           OL_Point const* point, OL_RGBA const* color,
                           OL_Parameter const* parameters, int parameter_count,
                           OL_Vector const* face_normal) const override;

    OL_Texture texture;
    OL_Color diffuse_color;
    OL_Color specular_color;
    float specular_exponent;

private:
    // The copy pattern: a fresh base, shared textures, fields bit for bit.
    OL_Basic_Textured_Material_Data(OL_Basic_Textured_Material_Data const& source);
};

class OL_Basic_Textured_Material : public OL_Material {
public:
    ZOZ7_API OL_Basic_Textured_Material();
};

static_assert(sizeof(OL_Basic_Textured_Material) == sizeof(void*), "a handle is one pointer");
