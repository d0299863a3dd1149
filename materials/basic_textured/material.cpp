/*
 * Creates, copies and destroys the basic textured record and its handle, with each record owning
 * one reference to its texture: share takes it and release gives it back.
 */
#include "materials/basic_textured/material.h"

#include "core/counted.h"

OL_Basic_Textured_Material_Data::OL_Basic_Textured_Material_Data()
    : texture(),
      diffuse_color{0.0f, 0.0f, 0.0f},
      specular_color{1.0f, 1.0f, 1.0f},
      specular_exponent(5.0f) {}

OL_Basic_Textured_Material_Data::OL_Basic_Textured_Material_Data(
    OL_Basic_Textured_Material_Data const& source)
    : OL_Material_Data(Copy_Base{}),
      texture(zoz7::share(source.texture)),
      diffuse_color(source.diffuse_color),
      specular_color(source.specular_color),
      specular_exponent(source.specular_exponent) {}

OL_Basic_Textured_Material_Data::~OL_Basic_Textured_Material_Data() { zoz7::release(texture); }

OL_Counted* OL_Basic_Textured_Material_Data::copy() const {
    // When the allocation gives null the copy constructor does not run, so the caller gets null
    // and no texture count changes.
    return new OL_Basic_Textured_Material_Data(*this);
}

OL_Shader_Type OL_Basic_Textured_Material_Data::type() const {
    return OL_Shader_Type::basic_textured;
}

OL_Texture OL_Basic_Textured_Material_Data::diffuse_texture() const { return zoz7::share(texture); }

OL_Basic_Textured_Material::OL_Basic_Textured_Material() {
    // The OL_Material base is already complete here, so if the record's constructor throws, the
    // base destructor still releases what the handle holds.
    zoz7::store(*this, new OL_Basic_Textured_Material_Data);
}
