#include "tools/common/materials.h"

#include "materials/basic_textured/shading.h"
#include "materials/complex/shading.h"
#include "materials/complex_textured/shading.h"
#include "materials/list.h"
#include "tools/common/trace_log.h"

namespace zoz7::tools {
namespace {

std::vector<Field_Info> fields_of(zoz7::Record_Table const& record) {
    std::vector<Field_Info> fields;
    for (int i = 0; i < record.field_count; ++i) {
        zoz7::Record_Field const& f = record.fields[i];
        std::string_view const read_by = f.read_by;
        fields.push_back({f.name, f.kind, read_by != not_read_in_shading, f.owner_sets, f.locate,
                          f.start, f.range, read_by});
    }
    return fields;
}

std::vector<Texture_Slot> slots_of(zoz7::Record_Table const& record) {
    std::vector<Texture_Slot> slots;
    for (int i = 0; i < record.slot_count; ++i) {
        zoz7::Record_Slot const& t = record.slots[i];
        std::string_view const read_by = t.read_by;
        slots.push_back({t.name, read_by != not_read_in_shading, t.index_field, t.locate, read_by});
    }
    return slots;
}

template <class Handle>
OL_Material make() {
    return Handle();
}

template <class Data, auto shade>
OL_RGBA traced(OL_Material_Data const& data, OL_Rendition const* rendition, OL_Vector const* normal,
               OL_Point const* point, OL_RGBA const* color, OL_Parameter const* parameters,
               int parameter_count, OL_Vector const* face_normal, Trace_Log& log) {
    return shade(static_cast<Data const&>(data), rendition, normal, point, color, parameters,
                 parameter_count, face_normal, log);
}

// Each material's shading comes from its folder's shading.h, included above.
#define ZOZ7_MATERIAL_INFO(folder)                                                \
    Material_Info{zoz7::folder::record.material, fields_of(zoz7::folder::record), \
                  slots_of(zoz7::folder::record), make<zoz7::folder::Handle>,     \
                  traced<zoz7::folder::Data, zoz7::folder::shade<Trace_Log&>>},
Material_Info const materials[] = {ZOZ7_MATERIALS(ZOZ7_MATERIAL_INFO)};
#undef ZOZ7_MATERIAL_INFO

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
    std::vector<Material_Info const*> all;
    for (Material_Info const& m : materials) all.push_back(&m);
    return all;
}

Material_Info const* find_material(std::string_view name) {
    for (Material_Info const* m : all_materials()) {
        if (m->name == name) return m;
    }
    return nullptr;
}

}  // namespace zoz7::tools
