/*
 * Gives a new record its starting values and puts it in a handle, copies a record field by field
 * into a separate one, and tells the host its shader type and that it has no texture.
 */
#include "materials/complex/material.h"

#include "core/counted.h"

OL_Complex_Material_Data::OL_Complex_Material_Data()
    : diffuse_color{0.0f, 0.0f, 0.0f},
      ambient_color{0.0f, 0.0f, 0.0f},
      specular_color{1.0f, 1.0f, 1.0f},
      color_4{0.0f, 0.0f, 0.0f},
      color_5{0.0f, 0.0f, 0.0f},
      emission_color{0.0f, 0.0f, 0.0f},
      specular_exponent(5.0f),
      opacity(1.0f) {}

// The base starts afresh instead of copying the source's, so the new record does not inherit its
// reference count.
OL_Complex_Material_Data::OL_Complex_Material_Data(OL_Complex_Material_Data const& source)
    : OL_Material_Data(Copy_Base{}),
      diffuse_color(source.diffuse_color),
      ambient_color(source.ambient_color),
      specular_color(source.specular_color),
      color_4(source.color_4),
      color_5(source.color_5),
      emission_color(source.emission_color),
      specular_exponent(source.specular_exponent),
      opacity(source.opacity) {}

// No texture and no other counted object to let go of.
OL_Complex_Material_Data::~OL_Complex_Material_Data() = default;

OL_Counted* OL_Complex_Material_Data::copy() const { return new OL_Complex_Material_Data(*this); }

OL_Shader_Type OL_Complex_Material_Data::type() const { return OL_Shader_Type::complex; }

// Nothing to share: the host's empty handle, which may throw.
OL_Texture OL_Complex_Material_Data::diffuse_texture() const { return OL_Texture(); }

// If the allocation fails, the handle is left with null data and nothing is thrown.
OL_Complex_Material::OL_Complex_Material() { zoz7::store(*this, new OL_Complex_Material_Data); }
