/*
 * Implements the record's virtual shade by running the shading template on this record with
 * No_Trace; the arguments pass through unchanged, so a null color, normal or parameters is dealt
 * with there.
 */
#include "materials/basic_textured/shading.h"

OL_RGBA OL_Basic_Textured_Material_Data::shade(OL_Rendition const* rendition,
                                               OL_Vector const* normal, OL_Point const* point,
                                               OL_RGBA const* color, OL_Parameter const* parameters,
                                               int parameter_count,
                                               OL_Vector const* face_normal) const {
    return zoz7::basic_textured::shade(*this, rendition, normal, point, color, parameters,
                                       parameter_count, face_normal, zoz7::No_Trace{});
}
