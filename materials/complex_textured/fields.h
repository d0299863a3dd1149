// The complex textured record's fields and slots as the tools and tests see
// them (materials/fields.h); record order, starts as the constructor leaves
// them.
#pragma once

#include "materials/complex_textured/material.h"
#include "materials/fields.h"

namespace zoz7::complex_textured {

using Data = OL_Complex_Textured_Material_Data;
using Handle = OL_Complex_Textured_Material;

// The two ambient colours start apart, 0.7 here and 0 in complex; each one's
// words say so, as the one trap between the records.
inline constexpr Record_Field fields[] = {
    {ZOZ7_RECORD_FIELD(Data, texture_index), start_index(0), field_words::element,
     "texture's element of the parameters; none: untextured", false},
    {ZOZ7_RECORD_FIELD(Data, specular_texture_index), start_index(0), field_words::element,
     "specular_texture's element of the parameters; none: untextured", false},
    {ZOZ7_RECORD_FIELD(Data, texture_3_index), start_index(0), field_words::not_negative,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, texture_4_index), start_index(0), field_words::not_negative,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, emission_texture_index), start_index(0), field_words::element,
     "emission_texture's element of the parameters; none: untextured", false},
    {ZOZ7_RECORD_FIELD(Data, texture_6_index), start_index(0), field_words::not_negative,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, texture_7_index), start_index(0), field_words::not_negative,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, diffuse_color), start_color(0.0f, 0.0f, 0.0f), field_words::unit_color,
     "base colour, alpha opacity, when shade gets no colour", true},
    {ZOZ7_RECORD_FIELD(Data, ambient_color), start_color(0.7f, 0.7f, 0.7f), field_words::unit_color,
     "ambient term: multiplies each ambient light; starts at 0.7 here but at 0 in complex", false},
    {ZOZ7_RECORD_FIELD(Data, specular_color), start_color(1.0f, 1.0f, 1.0f),
     field_words::unit_color, "highlight: under specular_texture, multiplies each light's colour",
     false},
    {ZOZ7_RECORD_FIELD(Data, color_4), start_color(0.0f, 0.0f, 0.0f), field_words::any,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, color_5), start_color(0.0f, 0.0f, 0.0f), field_words::any,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, emission_color), start_color(0.0f, 0.0f, 0.0f),
     field_words::unit_color, "where the lit sum starts, under emission_texture", false},
    {ZOZ7_RECORD_FIELD(Data, specular_exponent), start_scalar(5.0f), field_words::not_negative,
     field_words::highlight_power, false},
    {ZOZ7_RECORD_FIELD(Data, opacity), start_scalar(1.0f), field_words::unit,
     "alpha of the base colour when shade gets no colour; unlit when the surface alpha is not "
     "above 0",
     false},
    {ZOZ7_RECORD_FIELD(Data, scalar_3), start_scalar(1.0f), field_words::any, not_read_in_shading,
     false},
};

// Each row ties a texture member to the index field that picks its element of the parameters. The
// index field is named by a string literal, so renaming the member in the record does not rename
// it here; keep it equal to the name used in the fields table. In shading, with two parameters an
// index of 1 selects the second element, while 2 or -1 selects none and the colour under that
// stage passes through unchanged. An empty slot does no lookup whatever its index. As the indices
// start at 0, stages left alone share the first element.
inline constexpr Record_Slot slots[] = {
    {ZOZ7_RECORD_SLOT(Data, texture), "texture_index", "diffuse stage: over the base colour"},
    {ZOZ7_RECORD_SLOT(Data, specular_texture), "specular_texture_index",
     "specular stage: over specular_color"},
    {ZOZ7_RECORD_SLOT(Data, texture_3), "texture_3_index", not_read_in_shading},
    {ZOZ7_RECORD_SLOT(Data, texture_4), "texture_4_index", not_read_in_shading},
    {ZOZ7_RECORD_SLOT(Data, emission_texture), "emission_texture_index",
     "emission stage: over emission_color"},
    {ZOZ7_RECORD_SLOT(Data, texture_6), "texture_6_index", not_read_in_shading},
    {ZOZ7_RECORD_SLOT(Data, texture_7), "texture_7_index", not_read_in_shading},
};

// Both counts come from the arrays themselves, 16 fields and 7 slots as they stand, so a new row
// needs no number changed here. The arrays must be declared above this line, and they live as long
// as the program, so the table can refer to them at any time. A member added to the record does
// not appear by itself: it needs its row, a start value matching the default constructor, and an
// entry in the copy constructor, which lists members by hand. A new texture also needs its release
// in the destructor.
inline constexpr Record_Table record{"complex_textured", fields, count_of(fields), slots,
                                     count_of(slots)};

}  // namespace zoz7::complex_textured
