#include "materials/complex_textured/material.h"

#include "core/counted.h"

OL_Complex_Textured_Material_Data::OL_Complex_Textured_Material_Data()
    : texture(),
      specular_texture(),
      texture_3(),
      texture_4(),
      emission_texture(),
      texture_6(),
      texture_7(),
      texture_index(0),
      specular_texture_index(0),
      texture_3_index(0),
      texture_4_index(0),
      emission_texture_index(0),
      texture_6_index(0),
      texture_7_index(0),
      diffuse_color{0.0f, 0.0f, 0.0f},
      ambient_color{0.7f, 0.7f, 0.7f},
      specular_color{1.0f, 1.0f, 1.0f},
      color_4{0.0f, 0.0f, 0.0f},
      color_5{0.0f, 0.0f, 0.0f},
      emission_color{0.0f, 0.0f, 0.0f},
      specular_exponent(5.0f),
      opacity(1.0f),
      scalar_3(1.0f) {}

// Each share builds its handle before it takes a reference, so a host
// constructor that throws part way leaves only the slots before it holding
// references, and their destructors give those back.
OL_Complex_Textured_Material_Data::OL_Complex_Textured_Material_Data(
    OL_Complex_Textured_Material_Data const& source)
    : OL_Material_Data(Copy_Base{}),
      texture(zoz7::share(source.texture)),
      specular_texture(zoz7::share(source.specular_texture)),
      texture_3(zoz7::share(source.texture_3)),
      texture_4(zoz7::share(source.texture_4)),
      emission_texture(zoz7::share(source.emission_texture)),
      texture_6(zoz7::share(source.texture_6)),
      texture_7(zoz7::share(source.texture_7)),
      texture_index(source.texture_index),
      specular_texture_index(source.specular_texture_index),
      texture_3_index(source.texture_3_index),
      texture_4_index(source.texture_4_index),
      emission_texture_index(source.emission_texture_index),
      texture_6_index(source.texture_6_index),
      texture_7_index(source.texture_7_index),
      diffuse_color(source.diffuse_color),
      ambient_color(source.ambient_color),
      specular_color(source.specular_color),
      color_4(source.color_4),
      color_5(source.color_5),
      emission_color(source.emission_color),
      specular_exponent(source.specular_exponent),
      opacity(source.opacity),
      scalar_3(source.scalar_3) {}

// The reverse of the fields' order, as their own destructors would run.
OL_Complex_Textured_Material_Data::~OL_Complex_Textured_Material_Data() {
    zoz7::release(texture_7);
    zoz7::release(texture_6);
    zoz7::release(emission_texture);
    zoz7::release(texture_4);
    zoz7::release(texture_3);
    zoz7::release(specular_texture);
    zoz7::release(texture);
}

OL_Counted* OL_Complex_Textured_Material_Data::copy() const {
    return new OL_Complex_Textured_Material_Data(*this);
}

OL_Shader_Type OL_Complex_Textured_Material_Data::type() const {
    return OL_Shader_Type::complex_textured;
}

// Only the diffuse slot is ever handed out; the others stay the record's.
OL_Texture OL_Complex_Textured_Material_Data::diffuse_texture() const {
    return zoz7::share(texture);
}

OL_Complex_Textured_Material::OL_Complex_Textured_Material() {
    zoz7::store(*this, new OL_Complex_Textured_Material_Data);
}
