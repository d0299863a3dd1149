// What the three shade fuzz targets share: how a fuzz input reads as one
// shade call (and how a seed is written), a texture that checks every
// lookup it is handed, and the checks every call must pass.
//
// An input is read front to back; past its end every byte reads as 0, so
// any input is a call. Its layout is the visit functions' order: the
// material's record (its target's file), then the call below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/ruvoz7.h"
#include "host/stand_in/stand_in.h"

namespace zoz7::fuzz {

// ---- Reading and writing inputs ---------------------------------------------

class Reader {
public:
    Reader(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

    template <class T>
    void io(T& x) {
        unsigned char bytes[sizeof x] = {};
        for (unsigned char& b : bytes) {
            b = at_ < size_ ? data_[at_++] : 0;
        }
        std::memcpy(&x, bytes, sizeof x);
    }

private:
    std::uint8_t const* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Writer {
public:
    template <class T>
    void io(T const& x) {
        unsigned char bytes[sizeof x];
        std::memcpy(bytes, &x, sizeof x);
        out.insert(out.end(), bytes, bytes + sizeof x);
    }

    std::vector<std::uint8_t> out;
};

// The value records as the inputs hold them: every float as its bits.
template <class Io>
void visit(Io& io, OL_Color& c) {
    io.io(c.r);
    io.io(c.g);
    io.io(c.b);
}
template <class Io>
void visit(Io& io, OL_RGBA& c) {
    io.io(c.r);
    io.io(c.g);
    io.io(c.b);
    io.io(c.a);
}
template <class Io>
void visit(Io& io, OL_Vector& v) {
    io.io(v.x);
    io.io(v.y);
    io.io(v.z);
}
template <class Io>
void visit(Io& io, OL_Point& p) {
    io.io(p.x);
    io.io(p.y);
    io.io(p.z);
}
template <class Io>
void visit(Io& io, OL_Point_D& p) {
    io.io(p.x);
    io.io(p.y);
    io.io(p.z);
}
template <class Io>
void visit(Io& io, OL_Light_Sample& s) {
    visit(io, s.light_color);
    visit(io, s.light_direction);
    io.io(s.reserved);
}

// A texture slot: empty, or a texel with its two flags.
struct Texture_Setup {
    std::uint8_t present = 0;  // bit 0
    OL_RGBA texel{};
    std::uint8_t flags = 0;  // bit 0 blend, bit 1 modulate
};

template <class Io>
void visit(Io& io, Texture_Setup& t) {
    io.io(t.present);
    if (t.present & 1u) {
        visit(io, t.texel);
        io.io(t.flags);
    }
}

constexpr int max_lights = 8;

// Everything about one call but the record.
struct Call_Setup {
    enum Given : std::uint8_t {
        normal_given = 1,
        face_normal_given = 2,
        point_given = 4,
        color_given = 8,
        parameters_given = 16,
        light_list_given = 32,
        camera_data_given = 64,
    };
    std::uint8_t given = 0;
    OL_Vector normal{};
    OL_Vector face_normal{};
    OL_Point point{};
    OL_RGBA color{};
    std::int32_t parameter_count = 0;
    std::uint8_t light_count = 0;  // taken modulo max_lights + 1
    OL_Light_Sample lights[max_lights]{};
    std::int32_t precision = 0;  // any code at all, not only 0 and 1
    OL_Vector camera_vector{};
    OL_Point_D camera_vector_d{};

    int lights_in_list() const { return light_count % (max_lights + 1); }
};

template <class Io>
void visit(Io& io, Call_Setup& c) {
    io.io(c.given);
    visit(io, c.normal);
    visit(io, c.face_normal);
    visit(io, c.point);
    visit(io, c.color);
    io.io(c.parameter_count);
    io.io(c.light_count);
    for (int i = 0; i < c.lights_in_list(); ++i) {
        visit(io, c.lights[i]);
    }
    io.io(c.precision);
    visit(io, c.camera_vector);
    visit(io, c.camera_vector_d);
}

// ---- Checking ---------------------------------------------------------------------

// Reports the fault and stops the run, which the fuzzer counts as a finding.
[[noreturn]] void fail(char const* what);

inline void require(bool holds, char const* what) {
    if (!holds) {
        fail(what);
    }
}

// The parameters array of every call: 2^31 elements of address space that
// is readable and never touched, so that any element an index in
// 0 .. parameter_count - 1 selects is valid memory.
OL_Parameter const* parameter_array();

struct Lookup {
    void const* texture;
    OL_Parameter const* parameters;
    int parameter_count;
    OL_Point const* point;
    OL_Vector const* normal;
    OL_Rendition const* rendition;
};

class Call;

// Texture data that returns a chosen texel, notes each lookup, and stops the
// run when a lookup is handed elements outside the call's array.
class Checking_Texture : public OL_Texture_Data {
public:
    Checking_Texture(Texture_Setup const& setup, Call* call);

    OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const* point,
                   OL_Vector const* normal, OL_Rendition const* rendition) const override;

private:
    OL_RGBA texel_;
    Call* call_;
};

// A new Checking_Texture in slot when the input asks for one.
void give_texture(OL_Texture& slot, Texture_Setup const& setup, Call* call);

// The host objects of one call, built from its setup.
class Call {
public:
    explicit Call(Call_Setup const& setup);
    Call(Call const&) = delete;
    Call& operator=(Call const&) = delete;

    // shade with the input's arguments; checks the result and what shading
    // may and may not do to the host and the record.
    OL_RGBA shade(OL_Material_Data const& data, std::size_t record_size);

    Call_Setup const& setup() const { return setup_; }
    OL_Rendition const* rendition() const { return scene_.rendition(); }
    OL_Vector const* normal() const;
    OL_Vector const* face_normal() const;
    OL_Point const* point() const;
    OL_RGBA const* color() const;
    OL_Parameter const* parameters() const;

    std::vector<Lookup> lookups;  // room for more than any shade call makes

private:
    Call_Setup setup_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
};

// A lookup as the rules give it: of that texture, with these arguments.
void require_lookup(Lookup const& seen, void const* texture, OL_Parameter const* parameters,
                    int parameter_count, Call const& call);

// Runs one input: reads the record and the call it describes, builds the handle,
// lets apply write the record and give it textures, shades, and lets check
// compare the lookups with the rules. Everything is gone afterwards.
template <class Handle, class Data, class Record_Setup, class Apply, class Check>
void run(std::uint8_t const* data, std::size_t size, Apply apply, Check check) {
    long const live = stand_in::counters().live_objects;
    {
        Reader reader(data, size);
        Record_Setup record{};
        visit(reader, record);
        Call_Setup call_spec{};
        visit(reader, call_spec);

        Handle handle;
        require(handle.data != nullptr, "a new handle without data while memory is plentiful");
        Data& record_data = *static_cast<Data*>(handle.data);
        Call call(call_spec);
        apply(record, record_data, &call);
        call.shade(record_data, sizeof(Data));
        check(record, record_data, call);
    }
    require(stand_in::counters().live_objects == live, "counted objects left after the call");
}

}  // namespace zoz7::fuzz
