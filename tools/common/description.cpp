/*
 * Turns one JSON description into a checked Description, then builds from it the objects that a
 * shade call needs. Parsing stops at the first fault by throwing with the place of the faulty
 * value, so a Description that is returned has passed every check here. The material is looked up
 * first because its tables decide which field and texture names exist and how each value is read.
 * A Sample keeps its own copy of the Description, fills the material's record, the lights, the
 * camera and the parameters once in its constructor, and passes pointers into these to either form
 * of shading. Afterwards it can map texture and light addresses back to the description's slots
 * and positions.
 */
#include "tools/common/description.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/camera.h"
#include "core/color.h"
#include "tools/common/json_access.h"

namespace zoz7::tools {
namespace {

// Every key of object is one of allowed.
void check_keys(json const& object, std::initializer_list<std::string_view> allowed,
                std::string const& where) {
    if (auto const key = unknown_key(object, allowed)) {
        fail(where, "unknown key " + quote(*key) + did_you_mean(*key, allowed));
    }
}

// An array of N numbers into N float fields.
template <std::size_t N>
void read_floats(json const& value, std::string const& where, float* const (&fields)[N]) {
    // The loop below indexes up to N - 1, so the array's length has to be settled before it.
    require_array(value, N, where);
    for (std::size_t i = 0; i < N; ++i) read_float(value[i], at(where, i), *fields[i]);
}

void read_vector_d(json const& value, std::string const& where, OL_Point_D& v) {
    require_array(value, 3, where);
    double* const fields[3] = {&v.x, &v.y, &v.z};
    for (std::size_t i = 0; i < 3; ++i) read_double(value[i], at(where, i), *fields[i]);
}

// A missing key and an explicit null both leave v empty, which later becomes a null pointer in the
// shade call. The key doubles as the place named in errors.
void read_optional_vector(json const& object, char const* key, std::optional<OL_Vector>& v) {
    auto const found = object.find(key);
    if (found != object.end() && !found->is_null()) read_vector(*found, key, v.emplace());
}

void read_light(json const& light, std::string const& where, OL_Light_Sample& sample) {
    require_object(light, where);
    check_keys(light, {"color", "direction", "seventh"}, where);
    // The object is const, so operator[] cannot insert a missing key and requires it to exist.
    // Both required keys are therefore checked before they are read.
    if (!light.contains("color")) fail(where, "a light needs \"color\"");
    if (!light.contains("direction")) fail(where, "a light needs \"direction\"");
    read_color(light["color"], at(where, "color"), sample.light_color);
    read_vector(light["direction"], at(where, "direction"), sample.light_direction);
    if (light.contains("seventh")) {
        read_float(light["seventh"], at(where, "seventh"), sample.reserved);
    }
}

void read_camera(json const& camera, Camera_Setup& setup) {
    if (camera.is_null()) return;
    require_object(camera, "camera");
    check_keys(camera, {"precision", "vector", "vector_d"}, "camera");
    if (auto p = camera.find("precision"); p != camera.end() && !p->is_null()) {
        std::int32_t const code = read_int(*p, "camera.precision");
        // The cast below checks nothing itself, so other codes have to be stopped here.
        if (code != 0 && code != 1) {
            fail("camera.precision",
                 "expected null, 0 (single) or 1 (double), got " + std::to_string(code));
        }
        setup.precision = static_cast<OL_Precision>(code);
    }
    // Unlike precision, a null vector is not treated as missing: it goes to read_vector like any
    // other value.
    if (auto v = camera.find("vector"); v != camera.end()) {
        read_vector(*v, "camera.vector", setup.vector);
    }
    if (auto v = camera.find("vector_d"); v != camera.end()) {
        read_vector_d(*v, "camera.vector_d", setup.vector_d);
    } else {
        // Derived from the single-precision vector, so this has to come after that has been read;
        // earlier it would widen the default zeros.
        setup.vector_d = zoz7::widen(setup.vector);
    }
}

// Checks only the upper bound: 1048576 passes and 1048577 fails. Negative numbers come through,
// and a caller that cannot take them must reject them itself.
std::int32_t read_count(json const& value, std::string const& where) {
    std::int32_t const n = read_int(value, where);
    if (n > max_parameters) {
        fail(where, std::to_string(n) + " is more than the " + std::to_string(max_parameters) +
                        " elements a sample may have");
    }
    return n;
}

}  // namespace

// The braced list sets both the order of the array's numbers and N, here 3, which is the length
// asked of the array.
void read_color(json const& value, std::string const& where, OL_Color& color) {
    read_floats(value, where, {&color.r, &color.g, &color.b});
}

void read_vector(json const& value, std::string const& where, OL_Vector& vector) {
    read_floats(value, where, {&vector.x, &vector.y, &vector.z});
}

void read_rgba(json const& value, std::string const& where, OL_RGBA& color) {
    read_floats(value, where, {&color.r, &color.g, &color.b, &color.a});
}

// The results point into material's field table, so the material must outlive them. They keep the
// order in which items() yields the keys.
std::vector<Field_Value> parse_fields(Material_Info const& material, json const& fields,
                                      std::string const& where) {
    require_object(fields, where);
    std::vector<Field_Value> values;
    for (auto const& [key, value] : fields.items()) {
        std::string const place = at(where, key);
        Field_Info const* field = material.field(key);
        if (field == nullptr) {
            // A texture slot's name gets its own message, since the name is right and only the
            // section is wrong.
            if (material.texture(key) != nullptr) {
                fail(place, "texture fields are set under \"textures\", not \"fields\"");
            }
            std::vector<std::string_view> names;
            for (Field_Info const& f : material.fields) names.push_back(f.name);
            fail(place, "no field " + quote(key) + " in the " + std::string(material.name) +
                            " record" + did_you_mean(key, names));
        }
        // All value members start at zero and only the one matching the field's kind is filled.
        // The entry is added first so that the numbers are read straight into their final place.
        values.push_back({field, {}, 0.0f, 0});
        Field_Value& v = values.back();
        switch (field->kind) {
            case Field_Kind::color:
                read_color(value, place, v.color);
                break;
            case Field_Kind::scalar:
                read_float(value, place, v.scalar);
                break;
            case Field_Kind::index:
                v.index = read_int(value, place);
                break;
        }
    }
    return values;
}

void parse_texel(json const& texture, std::string const& where, Texel_Setup& setup) {
    require_object(texture, where);
    check_keys(texture, {"texel", "blend", "modulate"}, where);
    if (!texture.contains("texel")) fail(where, "a texture needs \"texel\"");
    read_rgba(texture["texel"], at(where, "texel"), setup.texel);
    // The contains test short-circuits, so a missing key gives false and operator[] is never
    // reached without its key.
    setup.blend = texture.contains("blend") && read_bool(texture["blend"], at(where, "blend"));
    setup.modulate =
        texture.contains("modulate") && read_bool(texture["modulate"], at(where, "modulate"));
}

// The field's kind decides how many bytes are written at the located address. Members with no
// entry in fields keep their earlier contents, and if a field occurs twice the later value stays.
void write_fields(OL_Material_Data& data, std::vector<Field_Value> const& fields) {
    for (Field_Value const& v : fields) {
        void* place = v.field->locate(data);
        switch (v.field->kind) {
            // Copied as bytes: a float assignment may go through the x87.
            case Field_Kind::color:
                std::memcpy(place, &v.color, sizeof v.color);
                break;
            case Field_Kind::scalar:
                std::memcpy(place, &v.scalar, sizeof v.scalar);
                break;
            case Field_Kind::index:
                *static_cast<std::int32_t*>(place) = v.index;
                break;
        }
    }
}

Description parse_description(json const& object) {
    if (!object.is_object()) fail("", "a description is a JSON object");
    check_keys(object,
               {"material", "fields", "textures", "lights", "camera", "normal", "face_normal",
                "point", "color", "parameters", "parameter_count"},
               "");
    Description d;
    auto const material = object.find("material");
    if (material == object.end()) fail("", "\"material\" is required");
    if (!material->is_string()) fail("material", "expected a material name");
    d.material = find_material(material->get<std::string>());
    if (d.material == nullptr) {
        fail("material", "unknown material " + brief(*material) +
                             " (basic_textured, complex or complex_textured)");
    }

    // Only a missing key skips this step; a null is handed on to the object check, in contrast to
    // lights, color and parameters.
    if (auto f = object.find("fields"); f != object.end()) {
        d.fields = parse_fields(*d.material, *f, "fields");
    }
    if (auto t = object.find("textures"); t != object.end()) {
        require_object(*t, "textures");
        for (auto const& [key, value] : t->items()) {
            Texture_Slot const* slot = d.material->texture(key);
            if (slot == nullptr) {
                std::vector<std::string_view> names;
                for (Texture_Slot const& s : d.material->textures) names.push_back(s.name);
                fail(at("textures", key), "the " + std::string(d.material->name) +
                                              " material has no texture slot " + quote(key) +
                                              did_you_mean(key, names));
            }
            Texture_Value& texture = d.textures.emplace_back();
            texture.slot = slot;
            parse_texel(value, at("textures", key), texture.texel);
        }
    }
    if (auto l = object.find("lights"); l != object.end() && !l->is_null()) {
        if (!l->is_array()) fail("lights", "expected null or an array of lights");
        // Made before the loop so that an empty array still gives a list, one with no lights, as
        // distinct from null or a missing key, which give no list at all.
        d.lights.emplace();
        for (std::size_t i = 0; i < l->size(); ++i) {
            read_light((*l)[i], at("lights", i), d.lights->emplace_back());
        }
    }
    if (auto c = object.find("camera"); c != object.end()) read_camera(*c, d.camera);
    read_optional_vector(object, "normal", d.normal);
    read_optional_vector(object, "face_normal", d.face_normal);
    if (auto p = object.find("point"); p != object.end()) {
        read_floats(*p, "point", {&d.point.x, &d.point.y, &d.point.z});
    }
    if (auto c = object.find("color"); c != object.end() && !c->is_null()) {
        read_rgba(*c, "color", d.color.emplace());
    }
    if (auto p = object.find("parameters"); p != object.end() && !p->is_null()) {
        d.parameters = read_count(*p, "parameters");
        // read_count lets negative numbers through, and this one becomes an array size.
        if (*d.parameters < 0) fail("parameters", "expected null or a count of 0 or more");
    }
    // The count follows parameters unless given separately, so the two may differ: parameters 4
    // with parameter_count 10 passes a count of 10, and parameter_count 5 alone passes 5 with a
    // null pointer.
    d.parameter_count = d.parameters.value_or(0);
    if (auto n = object.find("parameter_count"); n != object.end()) {
        d.parameter_count = read_count(*n, "parameter_count");
    }
    return d;
}

// The steps below read the copy in description_, not the argument, so the caller's object need not
// outlive the constructor. The material it points to is not copied and must stay alive.
Sample::Sample(Description const& description)
    : description_(description), material_(description.material->make()) {
    // Has to come before write_fields, which takes a reference to the record.
    if (material_.data == nullptr) throw std::bad_alloc();
    write_fields(*material_.data, description_.fields);
    for (Texture_Value const& t : description_.textures) {
        OL_Texture handle = stand_in::fixed_texture(t.texel.texel, t.texel.blend, t.texel.modulate);
        t.slot->locate(*material_.data) = handle;
        // Kept beside the record so that slot_of can later match a data address to its slot.
        textures_.emplace_back(t.slot, handle);
    }
    if (description_.lights) {
        light_positions_.reserve(description_.lights->size());
        for (OL_Light_Sample const& sample : *description_.lights) {
            // The map's size before insertion is the light's index, so the third light gets 2.
            // This relies on each add returning a key not already in the map.
            int const position = static_cast<int>(light_positions_.size());
            light_positions_.emplace(lights_.add(sample), position);
        }
        // The scene is given the address of a member, one reason a Sample must not be copied. It
        // also runs for an empty list.
        scene_.set_lights(&lights_);
    }
    Camera_Setup const& camera = description_.camera;
    if (camera.precision) {
        scene_.set_camera(*camera.precision, camera.vector, camera.vector_d);
    } else {
        scene_.set_pending_camera(camera.vector, camera.vector_d);
    }
    if (description_.parameters) {
        // Room for whichever count is larger, so parameters 4 with parameter_count 10 makes 10
        // elements. The minimum of 1 keeps data() from being null when parameters is 0, which
        // would look like no parameters at all.
        std::int32_t const room =
            std::max({*description_.parameters, description_.parameter_count, std::int32_t{1}});
        parameters_.resize(static_cast<std::size_t>(room));
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            // Indexes stay below max_parameters, 2 to the 20th, and a float holds such integers
            // exactly, so no two elements get the same value.
            parameters_[i] = {static_cast<float>(i), 0.0f};  // told apart by position
        }
    }
}

OL_Parameter const* Sample::parameters() const {
    return description_.parameters ? parameters_.data() : nullptr;
}

OL_RGBA Sample::shade(stand_in::Call_Log& log) {
    Description const& d = description_;
    // Must stay in scope until shade returns, as the recording lasts as long as this object.
    stand_in::Recording recording(log);
    return material_.data->shade(scene_.rendition(), d.normal ? &*d.normal : nullptr, &d.point,
                                 d.color ? &*d.color : nullptr, parameters(), d.parameter_count,
                                 d.face_normal ? &*d.face_normal : nullptr);
}

OL_RGBA Sample::shade_traced(Trace_Log& trace) {
    Description const& d = description_;
    // The traced run still gets a recording, but into a local log that is dropped, so the caller's
    // log gains no second set of calls.
    stand_in::Call_Log ignored;
    stand_in::Recording recording(ignored);
    return d.material->traced_shade(*material_.data, scene_.rendition(),
                                    d.normal ? &*d.normal : nullptr, &d.point,
                                    d.color ? &*d.color : nullptr, parameters(), d.parameter_count,
                                    d.face_normal ? &*d.face_normal : nullptr, trace);
}

Texture_Slot const* Sample::slot_of(void const* texture) const {
    // Compares data addresses in the order the textures were added; if two slots share the same
    // data, the first is returned.
    for (auto const& [slot, handle] : textures_) {
        if (handle.data == texture) return slot;
    }
    return nullptr;
}

int Sample::light_index(void const* light) const {
    auto const found = light_positions_.find(light);
    return found == light_positions_.end() ? -1 : found->second;
}

}  // namespace zoz7::tools
