/*
 * Holds three constant tables, one per material, through which code reaches a record's members by
 * name at run time. find_material gives a table, field or texture gives a row in it, and the row's
 * locate pointer turns an OL_Material_Data into the member itself. make creates a material, and
 * traced_shade runs its shading while a Trace_Log collects the steps. The function pointers in a
 * table cast to one record type without a check, so the data passed in must belong to that same
 * table.
 */
#include "tools/common/materials.h"

#include "materials/basic_textured/shading.h"
#include "materials/complex/shading.h"
#include "materials/complex_textured/shading.h"
#include "tools/common/trace_log.h"

namespace zoz7::tools {
namespace {

using BT = OL_Basic_Textured_Material_Data;
using CX = OL_Complex_Material_Data;
using CT = OL_Complex_Textured_Material_Data;

// A member of record Data, found by name at run time.
template <class Data, auto member>
void* locate_field(OL_Material_Data& data) {
    // The cast has no run-time check, so data must really be a Data. The address comes back
    // untyped, and the caller goes by the row's Field_Kind to know what it points at.
    return &(static_cast<Data&>(data).*member);
}

// Slots share one type across the records, so this gives a typed reference where locate_field has
// to give void*. The member is a template argument, which leaves a plain function whose address
// fits Texture_Slot::locate.
template <class Data, OL_Texture Data::*member>
OL_Texture& locate_texture(OL_Material_Data& data) {
    return static_cast<Data&>(data).*member;
}

// A field with what the constructor leaves in it, the values that make
// sense and what reads it. (clang-format takes the stringized name for a
// directive.)
// clang-format off
#define ZOZ7_FIELD(Data, member, kind, read, unset, start, range, read_by)                  \
    Field_Info{#member, Field_Kind::kind, read, unset, locate_field<Data, &Data::member>, \
               start, range, read_by}

#define ZOZ7_TEXTURE(Data, member, read, index, read_by) \
    Texture_Slot{#member, read, index, locate_texture<Data, &Data::member>, read_by}
// clang-format on

constexpr Field_Start start_colour(float r, float g, float b) { return {{r, g, b}, 0.0f, 0}; }
// The start_ helpers fill the member for their kind and zero the others: start_scalar(5.0f) gives
// colour 0, 0, 0, scalar 5 and index 0. Read the member that matches the row's kind, as a zero in
// another says nothing.
constexpr Field_Start start_scalar(float x) { return {{0.0f, 0.0f, 0.0f}, x, 0}; }
constexpr Field_Start start_index(std::int32_t i) { return {{0.0f, 0.0f, 0.0f}, 0.0f, i}; }

// Ranges and roles are words for people; this file checks no value against them.
constexpr std::string_view unit_colour = "0..1 each";
constexpr std::string_view not_negative = ">= 0";
constexpr std::string_view any = "any";
constexpr std::string_view opacity_range = "0..1";
// The bound is the count passed to the shade call, not a property of the record: with 3
// parameters, 0 to 2 name an element.
constexpr std::string_view element = ">= 0, < parameter_count";
constexpr std::string_view highlight_colour = "highlight: multiplies each light's colour";
constexpr std::string_view highlight_power = "highlight: the power R.V is raised to";
constexpr std::string_view not_read = not_read_in_shading;

template <class Handle>
OL_Material make() {
    return Handle();
}

// Gives the three shade functions one signature by taking the base record and casting it down,
// unchecked, to Data. The tables name shade<Trace_Log&>, a reference type, so the steps go to the
// caller's log and not to a copy.
template <class Data, auto shade>
OL_RGBA traced(OL_Material_Data const& data, OL_Rendition const* rendition,
               OL_Vector const* normal, OL_Point const* point, OL_RGBA const* color,
               OL_Parameter const* parameters, int parameter_count, OL_Vector const* face_normal,
               Trace_Log& log) {
    return shade(static_cast<Data const&>(data), rendition, normal, point, color, parameters,
                 parameter_count, face_normal, log);
}

// The two ambient colours start apart, 0 in complex and 0.7 in complex
// textured; each one's words say so, as the one trap between the records.
Material_Info const basic_textured{
    "basic_textured",
    {
        ZOZ7_FIELD(BT, diffuse_color, color, true, true, start_colour(0.0f, 0.0f, 0.0f),
                   unit_colour, "base colour, alpha 1, when shade gets no colour"),
        ZOZ7_FIELD(BT, specular_color, color, true, false, start_colour(1.0f, 1.0f, 1.0f),
                   unit_colour, highlight_colour),
        ZOZ7_FIELD(BT, specular_exponent, scalar, true, false, start_scalar(5.0f), not_negative,
                   highlight_power),
    },
    {ZOZ7_TEXTURE(BT, texture, true, "",
                  "diffuse stage: over the base colour, when shade gets parameters")},
    make<OL_Basic_Textured_Material>,
    traced<BT, zoz7::basic_textured::shade<Trace_Log&>>,
};

// The empty list means no texture slots, so texture() gives null for any name here. color_4 and
// color_5 have rows although shading skips them, so field() still finds them.
Material_Info const complex{
    "complex",
    {
        ZOZ7_FIELD(CX, diffuse_color, color, true, true, start_colour(0.0f, 0.0f, 0.0f),
                   unit_colour, "base colour when shade gets no colour"),
        ZOZ7_FIELD(CX, ambient_color, color, true, true, start_colour(0.0f, 0.0f, 0.0f),
                   unit_colour,
                   "ambient term: multiplies each ambient light; starts at 0 here but at 0.7 in "
                   "complex_textured"),
        ZOZ7_FIELD(CX, specular_color, color, true, false, start_colour(1.0f, 1.0f, 1.0f),
                   unit_colour, highlight_colour),
        ZOZ7_FIELD(CX, color_4, color, false, false, start_colour(0.0f, 0.0f, 0.0f), any, not_read),
        ZOZ7_FIELD(CX, color_5, color, false, false, start_colour(0.0f, 0.0f, 0.0f), any, not_read),
        ZOZ7_FIELD(CX, emission_color, color, true, false, start_colour(0.0f, 0.0f, 0.0f),
                   unit_colour, "where the lit sum starts"),
        ZOZ7_FIELD(CX, specular_exponent, scalar, true, false, start_scalar(5.0f), not_negative,
                   highlight_power),
        ZOZ7_FIELD(CX, opacity, scalar, true, false, start_scalar(1.0f), opacity_range,
                   "alpha of the result, clamped; the sample is unlit when not above 0"),
    },
    {},
    make<OL_Complex_Material>,
    traced<CX, zoz7::complex::shade<Trace_Log&>>,
};

// Each slot's third argument names an index row of this same table, as texture_3 goes with
// texture_3_index. Field names come from the members themselves, but these are separate strings: a
// renamed member needs its string changed too, or field(index_field) gives null. All seven indexes
// start at 0, so slots whose index is left alone share element 0.
Material_Info const complex_textured{
    "complex_textured",
    {
        ZOZ7_FIELD(CT, texture_index, index, true, false, start_index(0), element,
                   "texture's element of the parameters; none: untextured"),
        ZOZ7_FIELD(CT, specular_texture_index, index, true, false, start_index(0), element,
                   "specular_texture's element of the parameters; none: untextured"),
        ZOZ7_FIELD(CT, texture_3_index, index, false, false, start_index(0), not_negative,
                   not_read),
        ZOZ7_FIELD(CT, texture_4_index, index, false, false, start_index(0), not_negative,
                   not_read),
        ZOZ7_FIELD(CT, emission_texture_index, index, true, false, start_index(0), element,
                   "emission_texture's element of the parameters; none: untextured"),
        ZOZ7_FIELD(CT, texture_6_index, index, false, false, start_index(0), not_negative,
                   not_read),
        ZOZ7_FIELD(CT, texture_7_index, index, false, false, start_index(0), not_negative,
                   not_read),
        ZOZ7_FIELD(CT, diffuse_color, color, true, true, start_colour(0.0f, 0.0f, 0.0f),
                   unit_colour, "base colour, alpha opacity, when shade gets no colour"),
        ZOZ7_FIELD(CT, ambient_color, color, true, false, start_colour(0.7f, 0.7f, 0.7f),
                   unit_colour,
                   "ambient term: multiplies each ambient light; starts at 0.7 here but at 0 in "
                   "complex"),
        ZOZ7_FIELD(CT, specular_color, color, true, false, start_colour(1.0f, 1.0f, 1.0f),
                   unit_colour,
                   "highlight: under specular_texture, multiplies each light's colour"),
        ZOZ7_FIELD(CT, color_4, color, false, false, start_colour(0.0f, 0.0f, 0.0f), any, not_read),
        ZOZ7_FIELD(CT, color_5, color, false, false, start_colour(0.0f, 0.0f, 0.0f), any, not_read),
        ZOZ7_FIELD(CT, emission_color, color, true, false, start_colour(0.0f, 0.0f, 0.0f),
                   unit_colour, "where the lit sum starts, under emission_texture"),
        ZOZ7_FIELD(CT, specular_exponent, scalar, true, false, start_scalar(5.0f), not_negative,
                   highlight_power),
        ZOZ7_FIELD(CT, opacity, scalar, true, false, start_scalar(1.0f), "0..1",
                   "alpha of the base colour when shade gets no colour; unlit when the "
                   "surface alpha is not above 0"),
        ZOZ7_FIELD(CT, scalar_3, scalar, false, false, start_scalar(1.0f), any, not_read),
    },
    {
        ZOZ7_TEXTURE(CT, texture, true, "texture_index", "diffuse stage: over the base colour"),
        ZOZ7_TEXTURE(CT, specular_texture, true, "specular_texture_index",
                     "specular stage: over specular_color"),
        ZOZ7_TEXTURE(CT, texture_3, false, "texture_3_index", not_read),
        ZOZ7_TEXTURE(CT, texture_4, false, "texture_4_index", not_read),
        ZOZ7_TEXTURE(CT, emission_texture, true, "emission_texture_index",
                     "emission stage: over emission_color"),
        ZOZ7_TEXTURE(CT, texture_6, false, "texture_6_index", not_read),
        ZOZ7_TEXTURE(CT, texture_7, false, "texture_7_index", not_read),
    },
    make<OL_Complex_Textured_Material>,
    traced<CT, zoz7::complex_textured::shade<Trace_Log&>>,
};

}  // namespace

// Compares names exactly, case included. The pointer leads into this object's own vector, so it
// holds as long as the Material_Info lives unchanged.
Field_Info const* Material_Info::field(std::string_view wanted) const {
    for (Field_Info const& f : fields) {
        if (f.name == wanted) return &f;
    }
    return nullptr;
}

// Works as field does, over a separate list: in complex_textured, "texture" is a slot and
// "texture_index" a field, and neither call finds the other's.
Texture_Slot const* Material_Info::texture(std::string_view wanted) const {
    for (Texture_Slot const& t : textures) {
        if (t.name == wanted) return &t;
    }
    return nullptr;
}

// Builds a new vector at each call, but its pointers lead to the tables above, which last until
// the program ends. The tables hold vectors and are filled during start-up, so call this from main
// onwards, not from another file's static initializer.
std::vector<Material_Info const*> all_materials() {
    return {&basic_textured, &complex, &complex_textured};
}

// The result is a table's address, not a place in the temporary vector, so it outlives the loop.
Material_Info const* find_material(std::string_view name) {
    for (Material_Info const* m : all_materials()) {
        if (m->name == name) return m;
    }
    return nullptr;
}

}  // namespace zoz7::tools
