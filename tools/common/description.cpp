#include "tools/common/description.h"

#include <algorithm>
#include <set>

#include "core/camera.h"
#include "core/color.h"
#include "tools/common/json_access.h"

namespace zoz7_tools {
namespace {

// Every key of object is one of allowed.
void check_keys(json const& object, std::initializer_list<std::string_view> allowed,
                std::string const& where) {
    if (auto const key = unknown_key(object, allowed)) fail(where, "unknown key \"" + *key + "\"");
}

OL_Point_D read_vector_d(json const& value, std::string const& where) {
    require_array(value, 3, where);
    return {read_double(value[0], at(where, 0)), read_double(value[1], at(where, 1)),
            read_double(value[2], at(where, 2))};
}

std::optional<OL_Vector> read_optional_vector(json const& object, char const* key) {
    auto const found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return read_vector(*found, key);
}

OL_Light_Sample read_light(json const& light, std::string const& where) {
    require_object(light, where);
    check_keys(light, {"color", "direction", "seventh"}, where);
    if (!light.contains("color")) fail(where, "a light needs \"color\"");
    if (!light.contains("direction")) fail(where, "a light needs \"direction\"");
    OL_Light_Sample sample{};
    sample.light_color = read_color(light["color"], at(where, "color"));
    sample.light_direction = read_vector(light["direction"], at(where, "direction"));
    sample.reserved =
        light.contains("seventh") ? read_float(light["seventh"], at(where, "seventh")) : 0.0f;
    return sample;
}

Camera_Setup read_camera(json const& camera) {
    Camera_Setup setup;
    if (camera.is_null()) return setup;
    require_object(camera, "camera");
    check_keys(camera, {"precision", "vector", "vector_d"}, "camera");
    if (auto p = camera.find("precision"); p != camera.end() && !p->is_null()) {
        std::int32_t const code = read_int(*p, "camera.precision");
        if (code != 0 && code != 1) {
            fail("camera.precision",
                 "expected null, 0 (single) or 1 (double), got " + std::to_string(code));
        }
        setup.precision = static_cast<OL_Precision>(code);
    }
    if (auto v = camera.find("vector"); v != camera.end()) {
        setup.vector = read_vector(*v, "camera.vector");
    }
    if (auto v = camera.find("vector_d"); v != camera.end()) {
        setup.vector_d = read_vector_d(*v, "camera.vector_d");
    } else {
        setup.vector_d = zoz7::widen(setup.vector);
    }
    return setup;
}

std::int32_t read_count(json const& value, std::string const& where) {
    std::int32_t const n = read_int(value, where);
    if (n > max_parameters) {
        fail(where, std::to_string(n) + " is more than the " + std::to_string(max_parameters) +
                        " elements a sample may have");
    }
    return n;
}

}  // namespace

OL_Color read_color(json const& value, std::string const& where) {
    require_array(value, 3, where);
    return {read_float(value[0], at(where, 0)), read_float(value[1], at(where, 1)),
            read_float(value[2], at(where, 2))};
}

OL_Vector read_vector(json const& value, std::string const& where) {
    require_array(value, 3, where);
    return {read_float(value[0], at(where, 0)), read_float(value[1], at(where, 1)),
            read_float(value[2], at(where, 2))};
}

OL_RGBA read_rgba(json const& value, std::string const& where) {
    require_array(value, 4, where);
    return {read_float(value[0], at(where, 0)), read_float(value[1], at(where, 1)),
            read_float(value[2], at(where, 2)), read_float(value[3], at(where, 3))};
}

std::vector<Field_Value> parse_fields(Material_Info const& material, json const& fields,
                                      std::string const& where) {
    require_object(fields, where);
    std::vector<Field_Value> values;
    for (auto const& [key, value] : fields.items()) {
        std::string const place = at(where, key);
        Field_Info const* field = material.field(key);
        if (field == nullptr) {
            if (material.texture(key) != nullptr) {
                fail(place, "texture fields are set under \"textures\", not \"fields\"");
            }
            fail(place,
                 "no field \"" + key + "\" in the " + std::string(material.name) + " record");
        }
        Field_Value v{field, {}, 0.0f, 0};
        switch (field->kind) {
            case Field_Kind::color:
                v.color = read_color(value, place);
                break;
            case Field_Kind::scalar:
                v.scalar = read_float(value, place);
                break;
            case Field_Kind::index:
                v.index = read_int(value, place);
                break;
        }
        values.push_back(v);
    }
    return values;
}

Texel_Setup parse_texel(json const& texture, std::string const& where) {
    require_object(texture, where);
    check_keys(texture, {"texel", "blend", "modulate"}, where);
    if (!texture.contains("texel")) fail(where, "a texture needs \"texel\"");
    Texel_Setup setup{read_rgba(texture["texel"], at(where, "texel")), false, false};
    if (texture.contains("blend")) setup.blend = read_bool(texture["blend"], at(where, "blend"));
    if (texture.contains("modulate")) {
        setup.modulate = read_bool(texture["modulate"], at(where, "modulate"));
    }
    return setup;
}

void write_fields(OL_Material_Data& data, std::vector<Field_Value> const& fields) {
    for (Field_Value const& v : fields) {
        void* place = v.field->locate(data);
        switch (v.field->kind) {
            case Field_Kind::color:
                *static_cast<OL_Color*>(place) = v.color;
                break;
            case Field_Kind::scalar:
                *static_cast<float*>(place) = v.scalar;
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
        fail("material", "unknown material " + material->dump() +
                             " (basic_textured, complex or complex_textured)");
    }

    if (auto f = object.find("fields"); f != object.end()) {
        d.fields = parse_fields(*d.material, *f, "fields");
    }
    if (auto t = object.find("textures"); t != object.end()) {
        require_object(*t, "textures");
        for (auto const& [key, value] : t->items()) {
            Texture_Slot const* slot = d.material->texture(key);
            if (slot == nullptr) {
                fail(at("textures", key), "the " + std::string(d.material->name) +
                                              " material has no texture slot \"" + key + "\"");
            }
            d.textures.push_back({slot, parse_texel(value, at("textures", key))});
        }
    }
    if (auto l = object.find("lights"); l != object.end() && !l->is_null()) {
        if (!l->is_array()) fail("lights", "expected null or an array of lights");
        d.lights.emplace();
        for (std::size_t i = 0; i < l->size(); ++i) {
            d.lights->push_back(read_light((*l)[i], at("lights", i)));
        }
    }
    if (auto c = object.find("camera"); c != object.end()) d.camera = read_camera(*c);
    d.normal = read_optional_vector(object, "normal");
    d.face_normal = read_optional_vector(object, "face_normal");
    if (auto p = object.find("point"); p != object.end()) {
        OL_Vector const v = read_vector(*p, "point");
        d.point = {v.x, v.y, v.z};
    }
    if (auto c = object.find("color"); c != object.end() && !c->is_null()) {
        d.color = read_rgba(*c, "color");
    }
    if (auto p = object.find("parameters"); p != object.end() && !p->is_null()) {
        d.parameters = read_count(*p, "parameters");
        if (*d.parameters < 0) fail("parameters", "expected null or a count of 0 or more");
    }
    d.parameter_count = d.parameters.value_or(0);
    if (auto n = object.find("parameter_count"); n != object.end()) {
        d.parameter_count = read_count(*n, "parameter_count");
    }
    return d;
}

Sample::Sample(Description const& description)
    : description_(description), material_(description.material->make()) {
    if (material_.data == nullptr) throw std::bad_alloc();
    write_fields(*material_.data, description_.fields);
    for (Texture_Value const& t : description_.textures) {
        OL_Texture handle = stand_in::fixed_texture(t.texel.texel, t.texel.blend, t.texel.modulate);
        t.slot->locate(*material_.data) = handle;
        textures_.emplace_back(t.slot, handle);
    }
    if (description_.lights) {
        for (OL_Light_Sample const& sample : *description_.lights) {
            light_data_.push_back(lights_.add(sample));
        }
        scene_.set_lights(&lights_);
    }
    Camera_Setup const& camera = description_.camera;
    if (camera.precision) {
        scene_.set_camera(*camera.precision, camera.vector, camera.vector_d);
    } else {
        scene_.set_pending_camera(camera.vector, camera.vector_d);
    }
    if (description_.parameters) {
        std::int32_t const room =
            std::max({*description_.parameters, description_.parameter_count, std::int32_t{1}});
        parameters_.resize(static_cast<std::size_t>(room));
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            parameters_[i] = {static_cast<float>(i), 0.0f};  // told apart by position
        }
    }
}

OL_Parameter const* Sample::parameters() const {
    return description_.parameters ? parameters_.data() : nullptr;
}

OL_RGBA Sample::shade(stand_in::Call_Log& log) {
    Description const& d = description_;
    stand_in::Recording recording(log);
    return material_.data->shade(scene_.rendition(), d.normal ? &*d.normal : nullptr, &d.point,
                                 d.color ? &*d.color : nullptr, parameters(), d.parameter_count,
                                 d.face_normal ? &*d.face_normal : nullptr);
}

OL_RGBA Sample::shade_traced(Trace_Log& trace) {
    Description const& d = description_;
    stand_in::Call_Log ignored;
    stand_in::Recording recording(ignored);
    return d.material->traced_shade(*material_.data, scene_.rendition(),
                                    d.normal ? &*d.normal : nullptr, &d.point,
                                    d.color ? &*d.color : nullptr, parameters(), d.parameter_count,
                                    d.face_normal ? &*d.face_normal : nullptr, trace);
}

Texture_Slot const* Sample::slot_of(void const* texture) const {
    for (auto const& [slot, handle] : textures_) {
        if (handle.data == texture) return slot;
    }
    return nullptr;
}

int Sample::light_index(void const* light) const {
    auto const found = std::find(light_data_.begin(), light_data_.end(), light);
    return found == light_data_.end() ? -1 : static_cast<int>(found - light_data_.begin());
}

}  // namespace zoz7_tools
