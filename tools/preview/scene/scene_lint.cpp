#include "tools/preview/scene/scene_lint.h"

#include <algorithm>
#include <cmath>

#include "tools/common/excerpt.h"
#include "tools/preview/render/world.h"

namespace zoz7::preview {

namespace {

using zoz7::tools::Finding_Kind;

// What a texture in the slot stands in for when it replaces: the colour
// (and for the diffuse stage of complex textured, with no colour argument,
// the opacity that is its alpha).
std::vector<std::string_view> covered_fields(Material_Setup const& m,
                                             zoz7::tools::Texture_Slot const& slot) {
    if (slot.name == "texture") {
        if (m.info->name == "complex_textured") return {"diffuse_color", "opacity"};
        return {"diffuse_color"};
    }
    if (slot.name == "specular_texture") return {"specular_color"};
    if (slot.name == "emission_texture") return {"emission_color"};
    return {};
}

// Whether shading looks the slot up: with the preview's texture
// coordinates, unless the slot's index selects none of them.
bool looked_up(Material_Setup const& m, zoz7::tools::Texture_Slot const& slot) {
    if (!slot.read_by_shading) return false;
    if (slot.index_field.empty()) return true;
    zoz7::tools::Field_Info const* f = m.info->field(slot.index_field);
    std::int32_t index = f->start.index;
    for (zoz7::tools::Field_Value const& v : m.fields) {
        if (v.field == f) index = v.index;
    }
    return index >= 0 && index < uv_sets;
}

zoz7::tools::Description sample_of(Scene_Setup const& scene, Material_Setup const& m) {
    zoz7::tools::Description d;
    d.material = m.info;
    d.fields = m.fields;
    for (auto const& [slot, index] : m.textures) {
        Texture_Setup const& t = scene.textures[index];
        OL_RGBA const texel = t.kind == Texture_Setup::Kind::constant  ? t.texel
                              : t.kind == Texture_Setup::Kind::checker ? t.first
                                                                       : OL_RGBA{1, 1, 1, 1};
        d.textures.push_back({slot, {texel, t.blend, t.modulate}});
    }
    // A direction that lights the sample and gives a highlight short of
    // the mirror direction (R.V 0.8).
    OL_Vector const toward{0.0f, 0.6f, 0.8f};
    d.lights.emplace();
    for (Light_Setup const& l : scene.lights) {
        bool const ambient = l.kind == Light_Setup::Kind::ambient;
        d.lights->push_back({l.color, ambient ? OL_Vector{0, 0, 0} : toward, 0.0f});
        d.light_kinds.emplace_back(l.kind == Light_Setup::Kind::point ? "point" : "");
    }
    d.camera.precision = OL_Precision::single_precision;
    d.camera.vector = {0.0f, 0.0f, 1.0f};
    d.camera.vector_d = {0.0, 0.0, 1.0};
    d.normal = OL_Vector{0.0f, 0.0f, 1.0f};
    d.face_normal = d.normal;
    d.parameters = uv_sets;
    d.parameter_count = uv_sets;
    return d;
}

}  // namespace

std::string material_key(Material_Setup const& material) {
    // An object's own material is named by its place, which no key under
    // "materials" is.
    if (material.name.rfind("objects[", 0) == 0) return material.name;
    return "materials." + material.name;
}

std::vector<Scene_Finding> lint_scene(Scene_Setup const& scene) {
    std::vector<Scene_Finding> out;
    // Said once for the scene rather than for each material's sample.
    if (scene.lights.empty()) {
        out.push_back({Finding_Kind::empty_light_list, "", "lights",
                       "none: every material's lit sum stays at its start, the emission colour "
                       "(black for basic_textured)"});
    }
    // A light's colour multiplies what each material gives back, as it
    // stands: above 1 it outshines every colour the materials are set to.
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        Light_Setup const& l = scene.lights[i];
        if (std::optional<zoz7::tools::Color_Outside> const c =
                zoz7::tools::color_outside(l.color)) {
            char const* const terms = l.kind == Light_Setup::Kind::ambient
                                          ? "the ambient term of every material"
                                          : "every material's diffuse and specular terms";
            out.push_back({Finding_Kind::color_outside, "",
                           "lights[" + std::to_string(i) + "].color",
                           c->text + "; shading multiplies " + terms +
                               " by it as it stands, and only the result is clamped to 0..1"});
        }
    }
    std::vector<bool> used(scene.materials.size(), false);
    for (Object_Setup const& o : scene.objects) used[o.material] = true;
    for (std::size_t k = 0; k < scene.materials.size(); ++k) {
        Material_Setup const& m = scene.materials[k];
        std::string const key = material_key(m);
        auto field_key = [&](std::string_view name) {
            if (m.info->field(name) != nullptr) return key + ".fields." + std::string(name);
            if (m.info->texture(name) != nullptr) return key + ".textures." + std::string(name);
            return std::string(name);  // "lights"
        };
        if (!used[k]) {
            // Nothing else about it shows either.
            out.push_back({std::nullopt, m.name, key,
                           "no object uses this material, so no change of it shows"});
            continue;
        }

        std::vector<std::string_view> covered;
        std::vector<Scene_Finding> covers;
        for (auto const& [slot, index] : m.textures) {
            Texture_Setup const& t = scene.textures[index];
            if (t.blend || t.modulate || !looked_up(m, *slot)) continue;
            for (std::string_view field : covered_fields(m, *slot)) {
                covered.push_back(field);
                covers.push_back({std::nullopt, m.name, field_key(field),
                                  "the texture \"" + zoz7::tools::excerpt(t.name) + "\"" + " in " +
                                      std::string(slot->name) +
                                      " replaces it wherever the material is drawn (it neither "
                                      "blends nor modulates), so a change of it shows nowhere"});
            }
        }
        for (zoz7::tools::Finding const& f : zoz7::tools::lint_findings(sample_of(scene, m))) {
            if (f.kind == Finding_Kind::empty_light_list) continue;
            if (f.kind == Finding_Kind::unset_base_color &&
                std::find(covered.begin(), covered.end(), f.subject) != covered.end()) {
                continue;
            }
            out.push_back({f.kind, m.name, field_key(f.subject), f.text});
        }
        out.insert(out.end(), covers.begin(), covers.end());
    }
    return out;
}

}  // namespace zoz7::preview
