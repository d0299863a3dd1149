// The three materials as the tools see them: their names, their record
// fields and texture slots by name, what each starts at and what reads it,
// how to make one, and how to follow its shading step by step.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/ruvoz7.h"

namespace zoz7::tools {

class Trace_Log;

enum class Field_Kind { color, scalar, index };

// What the record's constructor leaves in a field, in the member of its kind.
struct Field_Start {
    OL_Color color;
    float scalar;
    std::int32_t index;
};

// The words for a field or slot that shading leaves alone.
inline constexpr std::string_view not_read_in_shading = "not read in shading";

struct Field_Info {
    std::string_view name;
    Field_Kind kind;
    bool read_by_shading;
    bool unset_at_start;  // the record leaves it for its owner to set
    void* (*locate)(OL_Material_Data& data);
    Field_Start start;
    std::string_view range;    // the values that make sense
    std::string_view read_by;  // the shading step that reads it, or not_read_in_shading
};

// Every slot starts empty.
struct Texture_Slot {
    std::string_view name;
    bool read_by_shading;
    std::string_view index_field;  // empty: the lookup gets the whole array
    OL_Texture& (*locate)(OL_Material_Data& data);
    std::string_view read_by;  // the shading step that looks it up, or not_read_in_shading
};

struct Material_Info {
    std::string_view name;
    std::vector<Field_Info> fields;
    std::vector<Texture_Slot> textures;
    OL_Material (*make)();
    // The material's own shading, instantiated with a trace that writes
    // every step into log.
    OL_RGBA (*traced_shade)
    (OL_Material_Data const& data, OL_Rendition const* rendition, OL_Vector const* normal,
     OL_Point const* point, OL_RGBA const* color, OL_Parameter const* parameters,
     int parameter_count, OL_Vector const* face_normal, Trace_Log& log);

    Field_Info const* field(std::string_view name) const;
    Texture_Slot const* texture(std::string_view name) const;
};

// null when there is no material of that name.
Material_Info const* find_material(std::string_view name);
std::vector<Material_Info const*> all_materials();

}  // namespace zoz7::tools
