#include "fuzz/shade_fuzz.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/counted.h"

namespace zoz7::fuzz {
namespace {

constexpr std::size_t parameter_elements = std::size_t{1} << 31;

bool in_unit_range(float x) { return x >= 0.0f && x <= 1.0f; }

}  // namespace

void fail(char const* what) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n", what);
    std::abort();
}

OL_Parameter const* parameter_array() {
    // Reserved once, never written: untouched pages cost no memory.
    static OL_Parameter const* const array = [] {
        void* memory = ::mmap(nullptr, parameter_elements * sizeof(OL_Parameter), PROT_READ,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            fail("cannot reserve the address space of the parameters array");
        }
        return static_cast<OL_Parameter const*>(memory);
    }();
    return array;
}

Checking_Texture::Checking_Texture(Texture_Setup const& setup, Call* call)
    : texel_(setup.texel), call_(call) {
    blend = (setup.flags & 1u) != 0;
    modulate = (setup.flags & 2u) != 0;
}

OL_RGBA Checking_Texture::lookup(OL_Parameter const* parameters, int parameter_count,
                                 OL_Point const* point, OL_Vector const* normal,
                                 OL_Rendition const* rendition) const {
    // The elements handed over, parameters .. parameters + parameter_count,
    // must lie inside the caller's array, base .. base + the call's count.
    require(parameters != nullptr, "a lookup handed no parameters");
    auto const base = reinterpret_cast<std::uintptr_t>(parameter_array());
    auto const at = reinterpret_cast<std::uintptr_t>(parameters);
    require(at >= base && (at - base) % sizeof(OL_Parameter) == 0,
            "a lookup handed a pointer that is no element of the array");
    std::int64_t const first = static_cast<std::int64_t>((at - base) / sizeof(OL_Parameter));
    std::int64_t const elements = call_->setup().parameter_count;
    if (parameter_count >= 1) {
        require(first + parameter_count <= elements,
                "a lookup handed elements beyond the caller's parameter_count");
    } else {
        require(first <= (elements > 0 ? elements : 0),
                "a lookup handed a pointer beyond the caller's array");
    }
    require(call_->lookups.size() < call_->lookups.capacity(), "more lookups than stages");
    call_->lookups.push_back(Lookup{this, parameters, parameter_count, point, normal, rendition});
    return texel_;
}

void give_texture(OL_Texture& slot, Texture_Setup const& setup, Call* call) {
    if ((setup.present & 1u) == 0) {
        return;
    }
    auto* texture = new Checking_Texture(setup, call);
    require(texture != nullptr, "no memory for a texture");
    zoz7::store(slot, texture);
}

Call::Call(Call_Setup const& setup) : setup_(setup) {
    lookups.reserve(8);
    if (setup_.given & Call_Setup::light_list_given) {
        for (int i = 0; i < setup_.lights_in_list(); ++i) {
            lights_.add(setup_.lights[i]);
        }
        scene_.set_lights(&lights_);
    }
    if (setup_.given & Call_Setup::camera_data_given) {
        scene_.set_camera(static_cast<OL_Precision>(setup_.precision), setup_.camera_vector,
                          setup_.camera_vector_d);
    } else {
        scene_.set_pending_camera(setup_.camera_vector, setup_.camera_vector_d);
    }
}

OL_Vector const* Call::normal() const {
    return setup_.given & Call_Setup::normal_given ? &setup_.normal : nullptr;
}
OL_Vector const* Call::face_normal() const {
    return setup_.given & Call_Setup::face_normal_given ? &setup_.face_normal : nullptr;
}
OL_Point const* Call::point() const {
    return setup_.given & Call_Setup::point_given ? &setup_.point : nullptr;
}
OL_RGBA const* Call::color() const {
    return setup_.given & Call_Setup::color_given ? &setup_.color : nullptr;
}
OL_Parameter const* Call::parameters() const {
    return setup_.given & Call_Setup::parameters_given ? parameter_array() : nullptr;
}

OL_RGBA Call::shade(OL_Material_Data const& data, std::size_t record_size) {
    auto const* record = reinterpret_cast<unsigned char const*>(&data);
    std::vector<unsigned char> const before(record, record + record_size);
    bool const had_camera_data = scene_.camera().data != nullptr;
    stand_in::Counters const start = stand_in::counters();

    OL_RGBA const result = data.shade(rendition(), normal(), point(), color(), parameters(),
                                      setup_.parameter_count, face_normal());

    stand_in::Counters const end = stand_in::counters();
    require(in_unit_range(result.r) && in_unit_range(result.g) && in_unit_range(result.b) &&
                in_unit_range(result.a),
            "a channel of the result is NaN or outside 0 .. 1");
    require(std::equal(before.begin(), before.end(), record), "shade wrote into the record");
    // The camera query may make the camera's data, once: the host's
    // allocation and its one lock entry. Shading itself neither allocates
    // nor locks.
    long const made = !had_camera_data && scene_.camera().data != nullptr ? 1 : 0;
    require(end.allocations - start.allocations == made, "shade allocated");
    require(end.live_objects - start.live_objects == made, "shade made or destroyed objects");
    if (stand_in::lock_is_observable()) {
        require(end.lock_entries - start.lock_entries == made, "shade took the global lock");
    }
    return result;
}

void require_lookup(Lookup const& seen, void const* texture, OL_Parameter const* parameters,
                    int parameter_count, Call const& call) {
    require(seen.texture == texture, "a lookup of another texture than the stage's");
    require(seen.parameters == parameters, "a lookup handed another element than its index's");
    require(seen.parameter_count == parameter_count, "a lookup handed another count");
    require(seen.point == call.point(), "a lookup handed another point");
    require(seen.normal == call.normal(), "a lookup handed another normal");
    require(seen.rendition == call.rendition(), "a lookup handed another rendition");
}

}  // namespace zoz7::fuzz
