// The host's shader and material bases, the same in every stand-in host (the
// full one, the Microsoft ABI build's, which has no standard library, and the
// strict one): their constructors and destructors keep nothing, type() knows
// no kind, and shade_d rounds its point and shades it.
#include "host/shader.h"

OL_Shader_Data::OL_Shader_Data() = default;
OL_Shader_Data::~OL_Shader_Data() = default;

OL_Shader_Type OL_Shader_Data::type() const { return OL_Shader_Type::unknown; }

OL_RGBA OL_Shader_Data::shade_d(OL_Rendition const* rendition, OL_Vector const* normal,
                                OL_Point_D const* point, OL_RGBA const* color,
                                OL_Parameter const* parameters, int parameter_count,
                                OL_Vector const* face_normal) const {
    OL_Point const p{static_cast<float>(point->x), static_cast<float>(point->y),
                     static_cast<float>(point->z)};
    return shade(rendition, normal, &p, color, parameters, parameter_count, face_normal);
}

OL_Material_Data::OL_Material_Data() = default;
OL_Material_Data::~OL_Material_Data() = default;
