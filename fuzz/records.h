// A material's record as a fuzz input holds it, how it is written into the
// library's record, and which lookups the rules allow a shade call of it:
// all read from the material's table (materials/<material>/fields.h), its
// slots first, then its fields, each in table order.
#pragma once

#include <cstring>

#include "fuzz/shade_fuzz.h"
#include "materials/list.h"

namespace zoz7::fuzz {

// A field's value as the input holds it, in the member of its kind.
struct Field_Value {
    OL_Color color{};
    float scalar = 0.0f;
    std::int32_t index = 0;
};

constexpr int max_slots = 8;
constexpr int max_fields = 24;

template <zoz7::Record_Table const& table>
struct Record {
    static_assert(table.slot_count <= max_slots && table.field_count <= max_fields);

    Texture_Setup textures[max_slots]{};
    Field_Value values[max_fields]{};

    // By name, for the seeds; a name the table does not hold stops the run.
    Texture_Setup& texture(char const* name) { return textures[slot_at(name)]; }
    OL_Color& color(char const* name) { return values[field_at(name)].color; }
    float& scalar(char const* name) { return values[field_at(name)].scalar; }
    std::int32_t& index(char const* name) { return values[field_at(name)].index; }

    static int slot_at(char const* name) {
        for (int i = 0; i < table.slot_count; ++i) {
            if (std::strcmp(table.slots[i].name, name) == 0) return i;
        }
        fail("a slot the material does not have");
    }
    static int field_at(char const* name) {
        for (int i = 0; i < table.field_count; ++i) {
            if (std::strcmp(table.fields[i].name, name) == 0) return i;
        }
        fail("a field the material does not have");
    }
};

template <class Io, zoz7::Record_Table const& table>
void visit(Io& io, Record<table>& r) {
    for (int i = 0; i < table.slot_count; ++i) {
        visit(io, r.textures[i]);
    }
    for (int i = 0; i < table.field_count; ++i) {
        Field_Value& v = r.values[i];
        switch (table.fields[i].kind) {
            case zoz7::Field_Kind::color:
                visit(io, v.color);
                break;
            case zoz7::Field_Kind::scalar:
                io.io(v.scalar);
                break;
            case zoz7::Field_Kind::index:
                io.io(v.index);
                break;
        }
    }
}

template <zoz7::Record_Table const& table>
void apply(Record<table> const& r, OL_Material_Data& d, Call* call) {
    for (int i = 0; i < table.slot_count; ++i) {
        give_texture(table.slots[i].locate(d), r.textures[i], call);
    }
    for (int i = 0; i < table.field_count; ++i) {
        void* const place = table.fields[i].locate(d);
        Field_Value const& v = r.values[i];
        switch (table.fields[i].kind) {
            case zoz7::Field_Kind::color:
                *static_cast<OL_Color*>(place) = v.color;
                break;
            case zoz7::Field_Kind::scalar:
                *static_cast<float*>(place) = v.scalar;
                break;
            case zoz7::Field_Kind::index:
                *static_cast<int*>(place) = v.index;
                break;
        }
    }
}

inline bool read_in_shading(char const* read_by) {
    return std::strcmp(read_by, zoz7::not_read_in_shading) != 0;
}

// Each slot that shading reads, in slot order, looks up once when it holds
// a texture and the call has parameters: the whole array with the caller's
// count when the slot has no index field, otherwise the one element its
// index selects, and only when that index is in 0 .. parameter_count - 1.
// No other lookups.
template <zoz7::Record_Table const& table>
void check(Record<table> const&, OL_Material_Data& d, Call const& call) {
    std::size_t seen = 0;
    for (int i = 0; i < table.slot_count; ++i) {
        zoz7::Record_Slot const& slot = table.slots[i];
        OL_Texture_Data const* texture = slot.locate(d).data;
        if (!read_in_shading(slot.read_by) || texture == nullptr || call.parameters() == nullptr) {
            continue;
        }
        OL_Parameter const* parameters = call.parameters();
        int count = call.setup().parameter_count;
        if (slot.index_field[0] != '\0') {
            int const index = *static_cast<int const*>(
                table.fields[Record<table>::field_at(slot.index_field)].locate(d));
            if (index < 0 || index >= count) {
                continue;
            }
            parameters += index;
            count = 1;
        }
        require(seen < call.lookups.size(), "a slot that shading reads made no lookup");
        require_lookup(call.lookups[seen], texture, parameters, count, call);
        ++seen;
    }
    require(seen == call.lookups.size(), "a lookup that no slot should have made");
}

// One input of a material's shade target.
template <class Handle, class Data, zoz7::Record_Table const& table>
void run_shade(std::uint8_t const* data, std::size_t size) {
    run<Handle, Data, Record<table>>(
        data, size, [](Record<table> const& r, Data& d, Call* call) { apply(r, d, call); },
        [](Record<table> const& r, Data& d, Call const& call) { check(r, d, call); });
}

using Basic_Textured_Record = Record<zoz7::basic_textured::record>;
using Complex_Record = Record<zoz7::complex::record>;
using Complex_Textured_Record = Record<zoz7::complex_textured::record>;

}  // namespace zoz7::fuzz
