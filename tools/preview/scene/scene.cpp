#include "tools/preview/scene/scene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>

#include "tools/common/excerpt.h"
#include "tools/common/json_access.h"
#include "tools/common/json_reader.h"
#include "tools/common/numbers.h"
#include "tools/preview/files/paths.h"
#include "tools/preview/files/regular_file.h"
#include "tools/preview/image/image_cache.h"
#include "tools/preview/scene/mesh.h"
#include "tools/preview/scene/mtl.h"
#include "tools/preview/scene/presets.h"

namespace zoz7::preview {

using zoz7::tools::json;

namespace {

using zoz7::tools::at;
using zoz7::tools::fail;
using zoz7::tools::require_array;
using zoz7::tools::require_object;
using zoz7::tools::unknown_key;

void check_keys(json const& object, std::initializer_list<std::string_view> allowed,
                std::string const& where) {
    if (auto const key = unknown_key(object, allowed)) {
        fail(at(where, *key), "unknown key" + zoz7::tools::did_you_mean(*key, allowed));
    }
}

json const& require(json const& object, char const* key, std::string const& where) {
    auto const found = object.find(key);
    if (found == object.end()) fail(where, std::string("\"") + key + "\" is required");
    return *found;
}

double read_finite(json const& value, std::string const& where) {
    double x = 0.0;
    zoz7::tools::read_double(value, where, x);
    if (!std::isfinite(x)) fail(where, "expected a finite number");
    return x;
}

// "key": x or [u, v], finite, into u and v; false when the key is absent.
bool read_pair(json const& object, char const* key, std::string const& where, double& u,
               double& v) {
    auto const found = object.find(key);
    if (found == object.end()) return false;
    std::string const kw = at(where, key);
    if (found->is_array()) {
        if (found->size() != 2) {
            fail(kw, std::string("expected a number or [u ") + key + ", v " + key + "]");
        }
        u = read_finite((*found)[0], at(kw, 0));
        v = read_finite((*found)[1], at(kw, 1));
    } else {
        u = v = read_finite(*found, kw);
    }
    return true;
}

Vec3 read_vec3(json const& value, std::string const& where) {
    require_array(value, 3, where);
    return {read_finite(value[0], at(where, 0)), read_finite(value[1], at(where, 1)),
            read_finite(value[2], at(where, 2))};
}

Vec3 read_direction(json const& value, std::string const& where) {
    Vec3 const v = read_vec3(value, where);
    double const length = std::sqrt(dot(v, v));
    if (!(length > 0.0) || !std::isfinite(length)) fail(where, "expected a non-zero vector");
    return v * (1.0 / length);
}

OL_Vector to_vector(Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

int read_bounded(json const& value, std::string const& where, int low, int high) {
    std::int32_t const n = zoz7::tools::read_int(value, where);
    if (n < low || n > high) {
        fail(where, std::to_string(n) + " is out of range " + std::to_string(low) + ".." +
                        std::to_string(high));
    }
    return n;
}

bool read_flag(json const& object, char const* key, std::string const& where) {
    auto const found = object.find(key);
    return found != object.end() && zoz7::tools::read_bool(*found, at(where, key));
}

// "256 MiB", "1.5 MiB", "16 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    if (bytes < mib) return std::to_string(bytes) + " bytes";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / mib);
    return text;
}

class Reader {
public:
    Reader(Scene_Setup& scene, std::string base_dir, std::uint64_t texture_budget,
           Image_Cache* images = nullptr, std::uint64_t mesh_budget = default_mesh_budget)
        : scene_(scene),
          base_dir_(std::move(base_dir)),
          texture_budget_(texture_budget),
          mesh_budget_(mesh_budget),
          cache_(images) {}

    void read(json const& root) {
        require_object(root, "");
        check_keys(root,
                   {"image", "background", "view", "textures", "materials", "lights", "objects"},
                   "");
        if (auto i = root.find("image"); i != root.end()) read_image(*i);
        if (auto b = root.find("background"); b != root.end()) read_background(*b);
        if (auto v = root.find("view"); v != root.end()) read_view(*v);
        if (auto t = root.find("textures"); t != root.end()) {
            require_object(*t, "textures");
            for (auto const& item : t->items()) {
                std::string const where = at("textures", item.key());
                texture_names_[item.key()] = add_texture(item.value(), where, item.key());
            }
        }
        if (auto m = root.find("materials"); m != root.end()) {
            require_object(*m, "materials");
            for (auto const& item : m->items()) {
                std::string const where = at("materials", item.key());
                material_names_[item.key()] = item.value().is_string()
                                                  ? add_preset(item.value(), where, item.key())
                                                  : add_material(item.value(), where, item.key());
            }
        }
        if (auto l = root.find("lights"); l != root.end()) {
            if (!l->is_array()) fail("lights", "expected an array of lights");
            for (std::size_t i = 0; i < l->size(); ++i) read_light((*l)[i], at("lights", i));
        }
        if (auto o = root.find("objects"); o != root.end()) {
            if (!o->is_array()) fail("objects", "expected an array of objects");
            for (std::size_t i = 0; i < o->size(); ++i) read_object((*o)[i], at("objects", i));
        }
        decode_images();
    }

private:
    void read_image(json const& image) {
        require_object(image, "image");
        check_keys(image, {"width", "height", "samples"}, "image");
        if (auto w = image.find("width"); w != image.end()) {
            scene_.width = read_bounded(*w, "image.width", 1, max_side);
        }
        if (auto h = image.find("height"); h != image.end()) {
            scene_.height = read_bounded(*h, "image.height", 1, max_side);
        }
        if (auto s = image.find("samples"); s != image.end()) {
            scene_.samples = read_bounded(*s, "image.samples", 1, max_samples);
        }
    }

    void read_background(json const& value) {
        if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
            fail("background", "expected [r, g, b] or [r, g, b, a]");
        }
        float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::string const where = at("background", i);
            zoz7::tools::read_float(value[i], where, channels[i]);
            if (!(channels[i] >= 0.0f && channels[i] <= 1.0f)) fail(where, "expected 0..1");
        }
        scene_.background = {channels[0], channels[1], channels[2], channels[3]};
    }

    void read_view(json const& view) {
        require_object(view, "view");
        check_keys(view, {"toward_viewer", "up", "center", "width"}, "view");
        View_Setup& v = scene_.view;
        if (auto t = view.find("toward_viewer"); t != view.end()) {
            v.toward_viewer = read_direction(*t, "view.toward_viewer");
        }
        Vec3 up = v.up;
        if (auto u = view.find("up"); u != view.end()) up = read_direction(*u, "view.up");
        // Keep only the component of up square to the viewing direction.
        Vec3 const square = up - v.toward_viewer * dot(up, v.toward_viewer);
        if (!(std::sqrt(dot(square, square)) > 1e-6)) {
            fail("view.up", "must not be parallel to view.toward_viewer");
        }
        v.up = normalized(square);
        if (auto c = view.find("center"); c != view.end()) v.center = read_vec3(*c, "view.center");
        if (auto w = view.find("width"); w != view.end()) {
            v.width = read_finite(*w, "view.width");
            if (!(v.width > 0.0)) fail("view.width", "expected a width above 0");
        }
    }

    // What a name given as value stands for under section, of the names
    // read there.
    static std::size_t named(std::map<std::string, std::size_t> const& names, json const& value,
                             std::string const& where, char const* kind, char const* section) {
        auto const found = names.find(value.get<std::string>());
        if (found == names.end()) {
            fail(where, std::string("no ") + kind + " " + zoz7::tools::brief(value) + " under \"" +
                            section + "\"");
        }
        return found->second;
    }

    // A texture object, or the name of one under "textures".
    std::size_t texture_reference(json const& value, std::string const& where,
                                  std::string const& name) {
        if (value.is_string()) return named(texture_names_, value, where, "texture", "textures");
        return add_texture(value, where, name);
    }

    std::size_t add_texture(json const& value, std::string const& where, std::string const& name) {
        require_object(value, where);
        Texture_Setup t;
        t.name = name;
        auto const kind = value.find("kind");
        if (kind == value.end()) {
            // Written exactly as in a zoz7-shade description.
            zoz7::tools::Texel_Setup setup{};
            zoz7::tools::parse_texel(value, where, setup);
            t.kind = Texture_Setup::Kind::constant;
            t.texel = setup.texel;
            t.blend = setup.blend;
            t.modulate = setup.modulate;
        } else if (*kind == "constant") {
            json rest = value;
            rest.erase("kind");
            zoz7::tools::Texel_Setup setup{};
            zoz7::tools::parse_texel(rest, where, setup);
            t.kind = Texture_Setup::Kind::constant;
            t.texel = setup.texel;
            t.blend = setup.blend;
            t.modulate = setup.modulate;
        } else if (*kind == "checker") {
            check_keys(value, {"kind", "colors", "scale", "blend", "modulate"}, where);
            t.kind = Texture_Setup::Kind::checker;
            json const& colors = require(value, "colors", where);
            std::string const cw = at(where, "colors");
            if (!colors.is_array() || colors.size() != 2) {
                fail(cw, "expected two colours [[r, g, b, a], [r, g, b, a]]");
            }
            zoz7::tools::read_rgba(colors[0], at(cw, 0), t.first);
            zoz7::tools::read_rgba(colors[1], at(cw, 1), t.second);
            read_pair(value, "scale", where, t.scale_u, t.scale_v);
            t.blend = read_flag(value, "blend", where);
            t.modulate = read_flag(value, "modulate", where);
        } else if (*kind == "image") {
            check_keys(value, {"kind", "path", "scale", "offset", "blend", "modulate"}, where);
            t.kind = Texture_Setup::Kind::image;
            // A scale of 0 would stretch one texel over the whole surface.
            if (read_pair(value, "scale", where, t.scale_u, t.scale_v) &&
                (t.scale_u == 0.0 || t.scale_v == 0.0)) {
                fail(at(where, "scale"), "expected a scale other than 0");
            }
            read_pair(value, "offset", where, t.offset_u, t.offset_v);
            json const& path = require(value, "path", where);
            if (!path.is_string() || path.get<std::string>().empty()) {
                fail(at(where, "path"), "expected a file name");
            }
            t.path = path.get<std::string>();
            std::string const file = t.path.front() == '/' ? t.path : base_dir_ + "/" + t.path;
            scene_.files.push_back(file);
            measure_image(file, at(where, "path"), scene_.textures.size());
            t.blend = read_flag(value, "blend", where);
            t.modulate = read_flag(value, "modulate", where);
        } else {
            fail(at(where, "kind"), "unknown texture kind " + zoz7::tools::brief(*kind) +
                                        " (checker, image or constant)");
        }
        scene_.textures.push_back(std::move(t));
        return scene_.textures.size() - 1;
    }

    // An image file as its header gives it. Every texture of the scene is
    // measured before any is decoded (decode_images), so that a scene past
    // the budget is refused before its images take any memory; a file
    // named again, by any name, adds nothing.
    void measure_image(std::string const& file, std::string const& where, std::size_t texture) {
        try {
            Png_File const png(file, max_side);
            auto const [known, added] = images_by_file_.try_emplace(png.identity(), images_.size());
            if (!added) {
                images_[known->second].textures.push_back(texture);
                return;
            }
            std::uint64_t const bytes = png.decoded_bytes();
            if (bytes > texture_budget_ - scene_.texture_bytes) {
                fail(where, file + ": " + std::to_string(png.width()) + "x" +
                                std::to_string(png.height()) + " decodes to " + size_text(bytes) +
                                ", which would take the scene's image textures to " +
                                size_text(scene_.texture_bytes + bytes) + ", past the budget of " +
                                size_text(texture_budget_) + " (--texture-budget raises it)");
            }
            scene_.texture_bytes += bytes;
            images_.push_back({file, where, png.identity(), png.width(), png.height(), {texture}});
        } catch (File_Error const& e) {
            fail(where, e.what());
        }
    }

    // Each file once, straight into the pixels its textures share.
    void decode_images() {
        for (Image_File const& i : images_) {
            try {
                Png_File png(i.file, max_side);
                if (png.identity() != i.identity || png.width() != i.width ||
                    png.height() != i.height) {
                    fail(i.where, i.file + ": changed while the scene was read");
                }
                auto const image = cache_ != nullptr
                                       ? cache_->decode(png, i.file)
                                       : std::make_shared<Rgba8_Image const>(png.decode());
                for (std::size_t t : i.textures) scene_.textures[t].image = image;
            } catch (File_Error const& e) {
                fail(i.where, e.what());
            }
        }
    }

    std::size_t add_material(json const& value, std::string const& where, std::string const& name) {
        require_object(value, where);
        check_keys(value, {"material", "fields", "textures"}, where);
        json const& kind = require(value, "material", where);
        Material_Setup m;
        m.name = name;
        m.info = kind.is_string() ? zoz7::tools::find_material(kind.get<std::string>()) : nullptr;
        if (m.info == nullptr) {
            fail(at(where, "material"), "unknown material " + zoz7::tools::brief(kind) +
                                            " (basic_textured, complex or complex_textured)");
        }
        if (auto f = value.find("fields"); f != value.end()) {
            m.fields = zoz7::tools::parse_fields(*m.info, *f, at(where, "fields"));
        }
        if (auto t = value.find("textures"); t != value.end()) {
            std::string const tw = at(where, "textures");
            require_object(*t, tw);
            for (auto const& item : t->items()) {
                zoz7::tools::Texture_Slot const* slot = m.info->texture(item.key());
                if (slot == nullptr) {
                    fail(at(tw, item.key()), "the " + std::string(m.info->name) +
                                                 " material has no texture slot " +
                                                 zoz7::tools::quote(item.key()));
                }
                m.textures.emplace_back(slot, texture_reference(item.value(), at(tw, item.key()),
                                                                name + "." + item.key()));
            }
        }
        scene_.materials.push_back(std::move(m));
        return scene_.materials.size() - 1;
    }

    void read_light(json const& value, std::string const& where) {
        require_object(value, where);
        json const& kind = require(value, "kind", where);
        Light_Setup l;
        if (kind == "ambient") {
            check_keys(value, {"kind", "color"}, where);
            l.kind = Light_Setup::Kind::ambient;
        } else if (kind == "directional") {
            check_keys(value, {"kind", "color", "direction"}, where);
            l.kind = Light_Setup::Kind::directional;
            l.direction = to_vector(
                read_direction(require(value, "direction", where), at(where, "direction")));
        } else if (kind == "point") {
            check_keys(value, {"kind", "color", "position", "attenuation"}, where);
            l.kind = Light_Setup::Kind::point;
            OL_Vector const p =
                to_vector(read_vec3(require(value, "position", where), at(where, "position")));
            l.position = {p.x, p.y, p.z};
            if (auto a = value.find("attenuation"); a != value.end()) {
                std::string const aw = at(where, "attenuation");
                if (!a->is_array() || a->size() != 3) {
                    fail(aw, "expected [constant, linear, quadratic]");
                }
                l.constant = read_finite((*a)[0], at(aw, 0));
                l.linear = read_finite((*a)[1], at(aw, 1));
                l.quadratic = read_finite((*a)[2], at(aw, 2));
                if (l.constant < 0.0 || l.linear < 0.0 || l.quadratic < 0.0 ||
                    !(l.constant + l.linear + l.quadratic > 0.0)) {
                    fail(aw, "expected terms of 0 or more, not all 0");
                }
            }
        } else {
            fail(at(where, "kind"), "unknown light kind " + zoz7::tools::brief(kind) +
                                        " (ambient, directional or point)");
        }
        zoz7::tools::read_color(require(value, "color", where), at(where, "color"), l.color);
        scene_.lights.push_back(l);
    }

    // "preset:NAME": the library's material, as if the scene wrote it here.
    std::size_t add_preset(json const& value, std::string const& where, std::string const& name) {
        std::string_view const text = value.get_ref<std::string const&>();
        if (text.substr(0, preset_prefix.size()) != preset_prefix) {
            fail(where,
                 "expected a material, or \"preset:NAME\" (zoz7-preview --presets lists "
                 "them)");
        }
        return add_material(find_preset(text.substr(preset_prefix.size()), where).material, where,
                            name);
    }

    std::size_t material_reference(json const& value, std::string const& where) {
        if (value.is_string() && value.get_ref<std::string const&>().rfind(preset_prefix, 0) == 0) {
            return add_preset(value, where, where);
        }
        if (value.is_string()) return named(material_names_, value, where, "material", "materials");
        return add_material(value, where, where);
    }

    void read_object(json const& value, std::string const& where) {
        require_object(value, where);
        json const& kind = require(value, "kind", where);
        Object_Setup o;
        if (kind == "sphere") {
            check_keys(value, {"kind", "center", "radius", "material"}, where);
            o.kind = Object_Setup::Kind::sphere;
            o.center = read_vec3(require(value, "center", where), at(where, "center"));
            o.radius = read_finite(require(value, "radius", where), at(where, "radius"));
            if (!(o.radius > 0.0)) fail(at(where, "radius"), "expected a radius above 0");
        } else if (kind == "plane") {
            check_keys(value, {"kind", "point", "normal", "material"}, where);
            o.kind = Object_Setup::Kind::plane;
            o.center = read_vec3(require(value, "point", where), at(where, "point"));
            o.normal = read_direction(require(value, "normal", where), at(where, "normal"));
        } else if (kind == "mesh") {
            check_keys(
                value,
                {"kind", "file", "scale", "rotation", "translation", "material", "materials"},
                where);
            read_mesh(value, where, o);
            scene_.objects.push_back(std::move(o));
            return;
        } else {
            fail(at(where, "kind"),
                 "unknown object kind " + zoz7::tools::brief(kind) + " (sphere, plane or mesh)");
        }
        o.material = material_reference(require(value, "material", where), at(where, "material"));
        scene_.objects.push_back(o);
    }

    // An OBJ file, placed, each of its usemtl groups given a material: the
    // one "materials" names for it, else "material".
    void read_mesh(json const& value, std::string const& where, Object_Setup& o) {
        o.kind = Object_Setup::Kind::mesh;
        std::string const fw = at(where, "file");
        json const& path = require(value, "file", where);
        if (!path.is_string() || path.get<std::string>().empty()) fail(fw, "expected a file name");
        std::string const name = path.get<std::string>();
        std::string const file = name.front() == '/' ? name : base_dir_ + "/" + name;
        scene_.files.push_back(file);
        Obj_Model model;
        try {
            model = read_model(file, name, mesh_budget_ - scene_.mesh_triangles);
        } catch (File_Error const& e) {
            fail(fw, e.what());
        } catch (Description_Error const& e) {
            fail(fw, e.what());
        }
        Mesh_Transform m;
        if (auto s = value.find("scale"); s != value.end()) {
            std::string const sw = at(where, "scale");
            m.scale = s->is_array() ? read_vec3(*s, sw) : Vec3{1.0, 1.0, 1.0} * read_finite(*s, sw);
            if (m.scale.x == 0.0 || m.scale.y == 0.0 || m.scale.z == 0.0) {
                fail(sw, "expected a scale other than 0");
            }
        }
        if (auto r = value.find("rotation"); r != value.end()) {
            m.rotation = read_vec3(*r, at(where, "rotation"));
        }
        if (auto t = value.find("translation"); t != value.end()) {
            m.translation = read_vec3(*t, at(where, "translation"));
        }
        try {
            place_mesh(model, m);
        } catch (Description_Error const& e) {
            fail(fw, e.what());
        }

        std::vector<std::size_t> materials(model.groups.size(), scene_.materials.size());
        json const* named = nullptr;
        if (auto ms = value.find("materials"); ms != value.end()) {
            require_object(*ms, at(where, "materials"));
            named = &*ms;
        }
        auto const fallback = value.find("material");
        std::optional<std::size_t> common;  // "material", made once for every group it takes
        std::optional<Mesh_Materials> mtl;  // read once a group needs it
        for (std::size_t g = 0; g < model.groups.size(); ++g) {
            std::string const& group = model.groups[g];
            if (named != nullptr && named->contains(group)) {
                materials[g] =
                    material_reference((*named)[group], at(at(where, "materials"), group));
                continue;
            }
            if (fallback != value.end()) {
                if (!common) common = material_reference(*fallback, at(where, "material"));
                materials[g] = *common;
                continue;
            }
            if (!mtl) mtl = read_mesh_mtl(model, name, fw);
            if (auto const found = mtl->find(group); found != mtl->end()) {
                materials[g] = add_material(found->second, fw + ": " + group, group);
                continue;
            }
            fail(where, name +
                            (group.empty() ? ": the faces before any usemtl have"
                                           : ": usemtl " + zoz7::tools::quote(group) + " has") +
                            " no material: its MTL files define none of that name; name one "
                            "under \"materials\" or give \"material\"");
        }
        if (named != nullptr) {
            for (auto const& item : named->items()) {
                if (std::find(model.groups.begin(), model.groups.end(), item.key()) ==
                    model.groups.end()) {
                    fail(at(at(where, "materials"), item.key()),
                         name + " has no usemtl " + zoz7::tools::quote(item.key()));
                }
            }
        }
        auto mesh = std::make_shared<Mesh_Setup>();
        mesh->file = file;
        mesh->groups = std::move(model.groups);
        mesh->group_materials = materials;
        mesh->triangles = std::move(model.triangles);
        for (Mesh_Triangle& t : mesh->triangles) t.material = materials[t.group];
        scene_.mesh_triangles += mesh->triangles.size();
        o.material = mesh->triangles.empty() ? 0 : mesh->triangles.front().material;
        o.mesh = std::move(mesh);
    }

    // The model as read, or the cache's copy of the same version of it.
    Obj_Model read_model(std::string const& file, std::string const& name, std::uint64_t budget) {
        struct stat before {};
        bool const known = cache_ != nullptr && ::stat(file.c_str(), &before) == 0;
        if (known) {
            auto const kept = cache_->model(file, File_Version::of(before));
            if (kept && kept->file == name && kept->triangles.size() <= budget) return *kept;
        }
        Obj_Model model = parse_obj(read_scene_text(file), name, budget);
        struct stat after {};
        // Kept only when the file did not change while it was read.
        if (known && ::stat(file.c_str(), &after) == 0 &&
            File_Version::of(before) == File_Version::of(after)) {
            cache_->keep_model(file, File_Version::of(after),
                               std::make_shared<Obj_Model const>(model));
        }
        return model;
    }

    // The scene materials of the model's MTL files by name, the first
    // file's where two define one; their maps' paths from the scene's folder.
    using Mesh_Materials = std::map<std::string, json>;
    Mesh_Materials read_mesh_mtl(Obj_Model const& model, std::string const& obj,
                                 std::string const& where) {
        Mesh_Materials out;
        std::string const folder = obj.find('/') == std::string::npos ? "" : folder_of(obj) + "/";
        for (std::string const& library : model.material_libraries) {
            std::string const relative = library.front() == '/' ? library : folder + library;
            std::string const file =
                relative.front() == '/' ? relative : base_dir_ + "/" + relative;
            scene_.files.push_back(file);
            try {
                Mtl_File const mtl = parse_mtl(read_scene_text(file), library);
                if (auto w = ignored_warning(mtl, relative)) scene_.warnings.push_back(*w);
                std::string const maps =
                    library.find('/') == std::string::npos ? folder : folder_of(relative) + "/";
                for (Mtl_Material const& m : mtl.materials) {
                    out.emplace(m.name, scene_material(m, maps));
                }
            } catch (File_Error const& e) {
                fail(where, obj + ": mtllib: " + e.what());
            } catch (Description_Error const& e) {
                fail(where, obj + ": mtllib: " + e.what());
            }
        }
        return out;
    }

    Scene_Setup& scene_;
    std::string base_dir_;
    std::uint64_t texture_budget_;
    std::uint64_t mesh_budget_;
    Image_Cache* cache_;
    struct Image_File {
        std::string file;
        std::string where;  // the first texture that names it
        std::pair<std::uint64_t, std::uint64_t> identity;
        int width, height;
        std::vector<std::size_t> textures;  // positions in scene_.textures
    };
    std::vector<Image_File> images_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> images_by_file_;
    std::map<std::string, std::size_t> texture_names_;
    std::map<std::string, std::size_t> material_names_;
};

}  // namespace

Vec3 normalized(Vec3 v) { return v * (1.0 / std::sqrt(dot(v, v))); }

std::string read_scene_text(std::string const& path, std::size_t max_bytes) {
    bool const standard_input = path == "-";
    std::string const shown = standard_input ? "standard input" : zoz7::tools::file_name(path);
    Owned_File owned;
    if (!standard_input) {
        struct stat status {};
        owned = open_regular_file(path, shown, status);
        // Refused from its size before a byte is read, however sparse it is.
        if (static_cast<std::uint64_t>(status.st_size) > max_bytes) {
            throw File_Error(shown + " is longer than " + std::to_string(max_bytes) +
                             " bytes, the most a scene may be here");
        }
    }
    std::FILE* const file = standard_input ? stdin : owned.get();
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (n > max_bytes - text.size()) {
            throw File_Error(shown + " is longer than " + std::to_string(max_bytes) +
                             " bytes, the most a scene may be here");
        }
        text.append(buffer, n);
    }
    if (std::ferror(file) != 0) {
        throw File_Error("cannot read " + shown + ": " + std::strerror(errno));
    }
    return text;
}

Scene_Setup parse_scene(std::string_view text, std::string const& base_dir, std::string const& name,
                        std::uint64_t texture_budget, Image_Cache* images,
                        std::uint64_t mesh_budget) {
    Scene_Setup scene;
    scene.name = name;
    Reader(scene, base_dir, texture_budget, images, mesh_budget)
        .read(zoz7::tools::parse_json(text));
    return scene;
}

Scene_Setup read_scene(std::string const& path, std::uint64_t texture_budget,
                       std::vector<std::string>* tried, Image_Cache* images,
                       std::uint64_t mesh_budget) {
    bool const standard_input = path == "-";
    if (tried != nullptr) *tried = {standard_input ? "/dev/stdin" : path};
    std::string const shown = standard_input ? "standard input" : zoz7::tools::file_name(path);
    std::string const text = read_scene_text(path);
    try {
        // A scene on standard input has no folder of its own: its images
        // are found from the current one. What it was read from stays an
        // input that -o must not replace, by the name that reaches it.
        Scene_Setup scene;
        scene.name = standard_input ? shown : path;
        try {
            Reader(scene, standard_input ? "." : folder_of(path), texture_budget, images,
                   mesh_budget)
                .read(zoz7::tools::parse_json(text));
        } catch (Description_Error const&) {
            // The images named before the fault: a watch waits for them too.
            if (tried != nullptr)
                tried->insert(tried->end(), scene.files.begin(), scene.files.end());
            throw;
        }
        scene.files.insert(scene.files.begin(), standard_input ? "/dev/stdin" : path);
        if (tried != nullptr) *tried = scene.files;
        return scene;
    } catch (Description_Error const& e) {
        throw Description_Error(shown + ": " + e.what());
    }
}

Scene_Setup default_scene() { return parse_scene(default_scene_text(), ".", "the default scene"); }

std::vector<std::string> unset_base_colors(Scene_Setup const& scene) {
    std::vector<bool> used(scene.materials.size(), false);
    for (Object_Setup const& o : scene.objects) {
        for (std::size_t k : materials_of(o)) used[k] = true;
    }
    std::vector<std::string> names;
    for (std::size_t k = 0; k < scene.materials.size(); ++k) {
        Material_Setup const& m = scene.materials[k];
        zoz7::tools::Field_Info const* base = m.info->field("diffuse_color");
        if (!used[k] || base == nullptr || !base->unset_at_start) continue;
        bool const set = std::any_of(m.fields.begin(), m.fields.end(),
                                     [&](auto const& v) { return v.field == base; });
        // A texture over the base colour may hide it: no warning then.
        bool const covered = std::any_of(m.textures.begin(), m.textures.end(),
                                         [](auto const& t) { return t.first->name == "texture"; });
        if (!set && !covered) names.push_back(m.name);
    }
    return names;
}

std::string unset_base_color_warning(std::string const& material) {
    return "warning: material " + zoz7::tools::excerpt(material) +
           " never sets diffuse_color and has no texture over it, so its base colour is 0, 0, "
           "0 and diffuse light adds nothing to it";
}

}  // namespace zoz7::preview
