// A material's record as the tools and tests see it: each field and texture
// slot by name, in record order, with what the constructor leaves in it, the
// values that make sense and what in shading reads it. Each material states
// its own in materials/<material>/fields.h; materials/list.h lists them.
//
// Data only, for code outside the library: the library never reads it, and
// it needs no C++ standard library (zoz7-check reads it on the Microsoft
// ABI, where it has none).
#pragma once

#include "host/ruvoz7.h"

namespace zoz7 {

enum class Field_Kind { color, scalar, index };

// What the record's constructor leaves in a field, in the member of its kind.
struct Field_Start {
    OL_Color color;
    float scalar;
    int index;
};

constexpr Field_Start start_color(float r, float g, float b) { return {{r, g, b}, 0.0f, 0}; }
constexpr Field_Start start_scalar(float x) { return {{0.0f, 0.0f, 0.0f}, x, 0}; }
constexpr Field_Start start_index(int i) { return {{0.0f, 0.0f, 0.0f}, 0.0f, i}; }

// The words for a field or slot that shading leaves alone.
inline constexpr char not_read_in_shading[] = "not read in shading";

// Words that more than one material's table uses.
namespace field_words {
inline constexpr char unit_color[] = "0..1 each";
inline constexpr char not_negative[] = ">= 0";
inline constexpr char any[] = "any";
inline constexpr char unit[] = "0..1";
inline constexpr char element[] = ">= 0, < parameter_count";
inline constexpr char highlight_color[] = "highlight: multiplies each light's colour";
inline constexpr char highlight_power[] = "highlight: the power R.V is raised to";
}  // namespace field_words

struct Record_Field {
    char const* name;
    Field_Kind kind;
    void* (*locate)(OL_Material_Data& data);
    Field_Start start;
    char const* range;    // the values that make sense
    char const* read_by;  // the shading step that reads it, or not_read_in_shading
    bool owner_sets;      // the record leaves it for its owner to set
};

// Every slot starts empty.
struct Record_Slot {
    char const* name;
    OL_Texture& (*locate)(OL_Material_Data& data);
    char const* index_field;  // "": the lookup gets the whole array
    char const* read_by;      // the shading step that looks it up, or not_read_in_shading
};

struct Record_Table {
    char const* material;
    Record_Field const* fields;
    int field_count;
    Record_Slot const* slots;  // null when there are none
    int slot_count;
};

template <class T, decltype(sizeof 0) n>
constexpr int count_of(T const (&)[n]) {
    return static_cast<int>(n);
}

template <class Data, auto member>
void* locate_field(OL_Material_Data& data) {
    return &(static_cast<Data&>(data).*member);
}

template <class Data, OL_Texture Data::*member>
OL_Texture& locate_slot(OL_Material_Data& data) {
    return static_cast<Data&>(data).*member;
}

template <class Data>
constexpr Field_Kind kind_of(OL_Color Data::*) {
    return Field_Kind::color;
}
template <class Data>
constexpr Field_Kind kind_of(float Data::*) {
    return Field_Kind::scalar;
}
template <class Data>
constexpr Field_Kind kind_of(int Data::*) {
    return Field_Kind::index;
}

}  // namespace zoz7

// A member's name, kind and place, for the head of a Record_Field; the name
// is the member's own, so that the two cannot drift apart.
#define ZOZ7_RECORD_FIELD(Data, member) \
#member, ::zoz7::kind_of < Data>(&Data::member), ::zoz7::locate_field < Data, &Data::member>

#define ZOZ7_RECORD_SLOT(Data, member) #member, ::zoz7::locate_slot < Data, &Data::member>
