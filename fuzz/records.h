// Each material's record as a fuzz input holds it, how it is written into
// the library's record, and which lookups the rules allow a shade call of it.
#pragma once

#include <array>

#include "fuzz/shade_fuzz.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"

namespace zoz7::fuzz {

// ---- Basic textured -------------------------------------------------------------

struct Basic_Textured_Record {
    Texture_Setup texture;
    OL_Color diffuse_color{};
    OL_Color specular_color{};
    float specular_exponent = 0.0f;
};

template <class Io>
void visit(Io& io, Basic_Textured_Record& r) {
    visit(io, r.texture);
    visit(io, r.diffuse_color);
    visit(io, r.specular_color);
    io.io(r.specular_exponent);
}

inline void apply(Basic_Textured_Record const& r, OL_Basic_Textured_Material_Data& d, Call* call) {
    give_texture(d.texture, r.texture, call);
    d.diffuse_color = r.diffuse_color;
    d.specular_color = r.specular_color;
    d.specular_exponent = r.specular_exponent;
}

// One lookup, of the whole array with the caller's count, whenever there is
// a texture and an array.
inline void check(Basic_Textured_Record const&, OL_Basic_Textured_Material_Data const& d,
                  Call const& call) {
    if (d.texture.data != nullptr && call.parameters() != nullptr) {
        require(call.lookups.size() == 1, "not one lookup of the texture");
        require_lookup(call.lookups[0], d.texture.data, call.parameters(),
                       call.setup().parameter_count, call);
    } else {
        require(call.lookups.empty(), "a lookup without a texture or without parameters");
    }
}

// ---- Complex ----------------------------------------------------------------------

struct Complex_Record {
    OL_Color diffuse_color{};
    OL_Color ambient_color{};
    OL_Color specular_color{};
    OL_Color color_4{};
    OL_Color color_5{};
    OL_Color emission_color{};
    float specular_exponent = 0.0f;
    float opacity = 0.0f;
};

template <class Io>
void visit(Io& io, Complex_Record& r) {
    visit(io, r.diffuse_color);
    visit(io, r.ambient_color);
    visit(io, r.specular_color);
    visit(io, r.color_4);
    visit(io, r.color_5);
    visit(io, r.emission_color);
    io.io(r.specular_exponent);
    io.io(r.opacity);
}

inline void apply(Complex_Record const& r, OL_Complex_Material_Data& d, Call*) {
    d.diffuse_color = r.diffuse_color;
    d.ambient_color = r.ambient_color;
    d.specular_color = r.specular_color;
    d.color_4 = r.color_4;
    d.color_5 = r.color_5;
    d.emission_color = r.emission_color;
    d.specular_exponent = r.specular_exponent;
    d.opacity = r.opacity;
}

inline void check(Complex_Record const&, OL_Complex_Material_Data const&, Call const& call) {
    require(call.lookups.empty(), "a lookup by a material without textures");
}

// ---- Complex textured ---------------------------------------------------------------

struct Complex_Textured_Record {
    std::array<Texture_Setup, 7> textures;  // texture .. texture_7
    std::array<std::int32_t, 7> indices{};
    OL_Color diffuse_color{};
    OL_Color ambient_color{};
    OL_Color specular_color{};
    OL_Color color_4{};
    OL_Color color_5{};
    OL_Color emission_color{};
    float specular_exponent = 0.0f;
    float opacity = 0.0f;
    float scalar_3 = 0.0f;
};

template <class Io>
void visit(Io& io, Complex_Textured_Record& r) {
    for (Texture_Setup& t : r.textures) {
        visit(io, t);
    }
    for (std::int32_t& i : r.indices) {
        io.io(i);
    }
    visit(io, r.diffuse_color);
    visit(io, r.ambient_color);
    visit(io, r.specular_color);
    visit(io, r.color_4);
    visit(io, r.color_5);
    visit(io, r.emission_color);
    io.io(r.specular_exponent);
    io.io(r.opacity);
    io.io(r.scalar_3);
}

inline std::array<OL_Texture*, 7> slots(OL_Complex_Textured_Material_Data& d) {
    return {&d.texture,          &d.specular_texture, &d.texture_3, &d.texture_4,
            &d.emission_texture, &d.texture_6,        &d.texture_7};
}

inline void apply(Complex_Textured_Record const& r, OL_Complex_Textured_Material_Data& d,
                  Call* call) {
    std::array<OL_Texture*, 7> const s = slots(d);
    for (std::size_t i = 0; i < s.size(); ++i) {
        give_texture(*s[i], r.textures[i], call);
    }
    std::array<int*, 7> const indices{&d.texture_index,          &d.specular_texture_index,
                                      &d.texture_3_index,        &d.texture_4_index,
                                      &d.emission_texture_index, &d.texture_6_index,
                                      &d.texture_7_index};
    for (std::size_t i = 0; i < indices.size(); ++i) {
        *indices[i] = r.indices[i];
    }
    d.diffuse_color = r.diffuse_color;
    d.ambient_color = r.ambient_color;
    d.specular_color = r.specular_color;
    d.color_4 = r.color_4;
    d.color_5 = r.color_5;
    d.emission_color = r.emission_color;
    d.specular_exponent = r.specular_exponent;
    d.opacity = r.opacity;
    d.scalar_3 = r.scalar_3;
}

// The diffuse, specular and emission stages, in that order, each looking up
// the one element its index selects, and only when that index is in
// 0 .. parameter_count - 1; the other four slots never.
inline void check(Complex_Textured_Record const&, OL_Complex_Textured_Material_Data const& d,
                  Call const& call) {
    struct Stage {
        OL_Texture const& texture;
        int index;
    };
    Stage const stages[] = {{d.texture, d.texture_index},
                            {d.specular_texture, d.specular_texture_index},
                            {d.emission_texture, d.emission_texture_index}};
    std::size_t seen = 0;
    for (Stage const& stage : stages) {
        bool const selects = call.parameters() != nullptr && stage.index >= 0 &&
                             stage.index < call.setup().parameter_count;
        if (stage.texture.data == nullptr || !selects) {
            continue;
        }
        require(seen < call.lookups.size(), "a stage that selects an element made no lookup");
        require_lookup(call.lookups[seen], stage.texture.data, call.parameters() + stage.index, 1,
                       call);
        ++seen;
    }
    require(seen == call.lookups.size(), "a lookup that no stage should have made");
}

}  // namespace zoz7::fuzz
