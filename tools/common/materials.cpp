#include "tools/common/materials.h"

#include "materials/basic_textured/shading.h"
#include "materials/complex/shading.h"
#include "materials/complex_textured/shading.h"
#include "tools/common/trace_log.h"

namespace zoz7_tools {
namespace {

using BT = OL_Basic_Textured_Material_Data;
using CX = OL_Complex_Material_Data;
using CT = OL_Complex_Textured_Material_Data;

// A field of record Data, found by name at run time.
#define ZOZ7_FIELD(Data, member, kind, read, unset)                                     \
    Field_Info {                                                                        \
        #member, Field_Kind::kind, read, unset, [](OL_Material_Data& data) -> void* {   \
            return &static_cast<Data&>(data).member;                                    \
        }                                                                               \
    }

#define ZOZ7_TEXTURE(Data, member, read, index)                                      \
    Texture_Slot {                                                                   \
        #member, read, index, [](OL_Material_Data& data) -> OL_Texture& {            \
            return static_cast<Data&>(data).member;                                  \
        }                                                                            \
    }

template <class Handle>
OL_Material make() {
    return Handle();
}

template <class Data, auto shade>
OL_RGBA traced(OL_Material_Data const& data, OL_Rendition const* rendition,
               OL_Vector const* normal, OL_Point const* point, OL_RGBA const* color,
               OL_Parameter const* parameters, int parameter_count, OL_Vector const* face_normal,
               Trace_Log& log) {
    return shade(static_cast<Data const&>(data), rendition, normal, point, color, parameters,
                 parameter_count, face_normal, log);
}

Material_Info const basic_textured{
    "basic_textured",
    {
        ZOZ7_FIELD(BT, diffuse_color, color, true, true),
        ZOZ7_FIELD(BT, specular_color, color, true, false),
        ZOZ7_FIELD(BT, specular_exponent, scalar, true, false),
    },
    {ZOZ7_TEXTURE(BT, texture, true, "")},
    make<OL_Basic_Textured_Material>,
    traced<BT, zoz7::basic_textured::shade<Trace_Log&>>,
};

Material_Info const complex{
    "complex",
    {
        ZOZ7_FIELD(CX, diffuse_color, color, true, true),
        ZOZ7_FIELD(CX, ambient_color, color, true, true),
        ZOZ7_FIELD(CX, specular_color, color, true, false),
        ZOZ7_FIELD(CX, color_4, color, false, false),
        ZOZ7_FIELD(CX, color_5, color, false, false),
        ZOZ7_FIELD(CX, emission_color, color, true, false),
        ZOZ7_FIELD(CX, specular_exponent, scalar, true, false),
        ZOZ7_FIELD(CX, opacity, scalar, true, false),
    },
    {},
    make<OL_Complex_Material>,
    traced<CX, zoz7::complex::shade<Trace_Log&>>,
};

Material_Info const complex_textured{
    "complex_textured",
    {
        ZOZ7_FIELD(CT, texture_index, index, true, false),
        ZOZ7_FIELD(CT, specular_texture_index, index, true, false),
        ZOZ7_FIELD(CT, texture_3_index, index, false, false),
        ZOZ7_FIELD(CT, texture_4_index, index, false, false),
        ZOZ7_FIELD(CT, emission_texture_index, index, true, false),
        ZOZ7_FIELD(CT, texture_6_index, index, false, false),
        ZOZ7_FIELD(CT, texture_7_index, index, false, false),
        ZOZ7_FIELD(CT, diffuse_color, color, true, true),
        ZOZ7_FIELD(CT, ambient_color, color, true, false),
        ZOZ7_FIELD(CT, specular_color, color, true, false),
        ZOZ7_FIELD(CT, color_4, color, false, false),
        ZOZ7_FIELD(CT, color_5, color, false, false),
        ZOZ7_FIELD(CT, emission_color, color, true, false),
        ZOZ7_FIELD(CT, specular_exponent, scalar, true, false),
        ZOZ7_FIELD(CT, opacity, scalar, true, false),
        ZOZ7_FIELD(CT, scalar_3, scalar, false, false),
    },
    {
        ZOZ7_TEXTURE(CT, texture, true, "texture_index"),
        ZOZ7_TEXTURE(CT, specular_texture, true, "specular_texture_index"),
        ZOZ7_TEXTURE(CT, texture_3, false, "texture_3_index"),
        ZOZ7_TEXTURE(CT, texture_4, false, "texture_4_index"),
        ZOZ7_TEXTURE(CT, emission_texture, true, "emission_texture_index"),
        ZOZ7_TEXTURE(CT, texture_6, false, "texture_6_index"),
        ZOZ7_TEXTURE(CT, texture_7, false, "texture_7_index"),
    },
    make<OL_Complex_Textured_Material>,
    traced<CT, zoz7::complex_textured::shade<Trace_Log&>>,
};

}  // namespace

Field_Info const* Material_Info::field(std::string_view wanted) const {
    for (Field_Info const& f : fields) {
        if (f.name == wanted) return &f;
    }
    return nullptr;
}

Texture_Slot const* Material_Info::texture(std::string_view wanted) const {
    for (Texture_Slot const& t : textures) {
        if (t.name == wanted) return &t;
    }
    return nullptr;
}

std::vector<Material_Info const*> all_materials() {
    return {&basic_textured, &complex, &complex_textured};
}

Material_Info const* find_material(std::string_view name) {
    for (Material_Info const* m : all_materials()) {
        if (m->name == name) return m;
    }
    return nullptr;
}

}  // namespace zoz7_tools
