// The basic textured record's fields and slot as the tools and tests see
// them (materials/fields.h); record order, starts as the constructor
// leaves them.
#pragma once

#include "materials/basic_textured/material.h"
#include "materials/fields.h"

namespace zoz7::basic_textured {

using Data = OL_Basic_Textured_Material_Data;
using Handle = OL_Basic_Textured_Material;

inline constexpr Record_Field fields[] = {
    {ZOZ7_RECORD_FIELD(Data, diffuse_color), start_color(0.0f, 0.0f, 0.0f), field_words::unit_color,
     "base colour, alpha 1, when shade gets no colour", true},
    {ZOZ7_RECORD_FIELD(Data, specular_color), start_color(1.0f, 1.0f, 1.0f),
     field_words::unit_color, field_words::highlight_color, false},
    {ZOZ7_RECORD_FIELD(Data, specular_exponent), start_scalar(5.0f), field_words::not_negative,
     field_words::highlight_power, false},
};

inline constexpr Record_Slot slots[] = {
    {ZOZ7_RECORD_SLOT(Data, texture), "",
     "diffuse stage: over the base colour, when shade gets parameters"},
};

inline constexpr Record_Table record{"basic_textured", fields, count_of(fields), slots,
                                     count_of(slots)};

}  // namespace zoz7::basic_textured
