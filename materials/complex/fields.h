// The complex record's fields as the tools and tests see them
// (materials/fields.h); record order, starts as the constructor leaves them.
#pragma once

#include "materials/complex/material.h"
#include "materials/fields.h"

namespace zoz7::complex {

using Data = OL_Complex_Material_Data;
using Handle = OL_Complex_Material;

// The two ambient colours start apart, 0 here and 0.7 in complex textured;
// each one's words say so, as the one trap between the records.
inline constexpr Record_Field fields[] = {
    {ZOZ7_RECORD_FIELD(Data, diffuse_color), start_color(0.0f, 0.0f, 0.0f), field_words::unit_color,
     "base colour when shade gets no colour", true},
    {ZOZ7_RECORD_FIELD(Data, ambient_color), start_color(0.0f, 0.0f, 0.0f), field_words::unit_color,
     "ambient term: multiplies each ambient light; starts at 0 here but at 0.7 in "
     "complex_textured",
     true},
    {ZOZ7_RECORD_FIELD(Data, specular_color), start_color(1.0f, 1.0f, 1.0f),
     field_words::unit_color, field_words::highlight_color, false},
    {ZOZ7_RECORD_FIELD(Data, color_4), start_color(0.0f, 0.0f, 0.0f), field_words::any,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, color_5), start_color(0.0f, 0.0f, 0.0f), field_words::any,
     not_read_in_shading, false},
    {ZOZ7_RECORD_FIELD(Data, emission_color), start_color(0.0f, 0.0f, 0.0f),
     field_words::unit_color, "where the lit sum starts", false},
    {ZOZ7_RECORD_FIELD(Data, specular_exponent), start_scalar(5.0f), field_words::not_negative,
     field_words::highlight_power, false},
    {ZOZ7_RECORD_FIELD(Data, opacity), start_scalar(1.0f), field_words::unit,
     "alpha of the result, clamped; the sample is unlit when not above 0", false},
};

inline constexpr Record_Table record{"complex", fields, count_of(fields), nullptr, 0};

}  // namespace zoz7::complex
