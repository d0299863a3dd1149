#include "tools/preview/scene/mtl.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/common/excerpt.h"
#include "tools/preview/scene/obj_text.h"

namespace zoz7::preview {

using zoz7::tools::json;

namespace {

using obj_text::fail_at;
using obj_text::read_number;

// MTL's statements for the complex textured material's fields and slots.
struct Color_Statement {
    char const* key;
    char const* field;
    std::optional<OL_Color> Mtl_Material::*value;
};
Color_Statement const color_statements[] = {
    {"Ka", "ambient_color", &Mtl_Material::ambient},
    {"Kd", "diffuse_color", &Mtl_Material::diffuse},
    {"Ks", "specular_color", &Mtl_Material::specular},
    {"Ke", "emission_color", &Mtl_Material::emission},
};
struct Map_Statement {
    char const* key;
    char const* slot;
    Mtl_Map Mtl_Material::*value;
};
Map_Statement const map_statements[] = {
    {"map_Kd", "texture", &Mtl_Material::diffuse_map},
    {"map_Ks", "specular_texture", &Mtl_Material::specular_map},
    {"map_Ke", "emission_texture", &Mtl_Material::emission_map},
};

class Mtl_Reader {
public:
    Mtl_Reader(std::string const& shown, Mtl_File& out) : shown_(shown), out_(out) {}

    // Names go into a scene's JSON, which holds UTF-8 only.
    void check_text(std::string const& text, int line) const {
        try {
            static_cast<void>(json(text).dump());
        } catch (json::exception const&) {
            fail_at(shown_, line, "a name that is not UTF-8");
        }
    }

    void statement(int line, std::vector<std::string_view> const& w) {
        std::string const key(w[0]);
        if (key == "newmtl") {
            std::string name;
            for (std::size_t k = 1; k < w.size(); ++k)
                name += (k > 1 ? " " : "") + std::string(w[k]);
            if (name.empty()) fail_at(shown_, line, "newmtl names no material");
            check_text(name, line);
            for (Mtl_Material const& m : out_.materials) {
                if (m.name == name) {
                    fail_at(shown_, line,
                            "material " + zoz7::tools::quote(name) + " again (first on line " +
                                std::to_string(m.line) + ")");
                }
            }
            out_.materials.push_back({});
            out_.materials.back().name = name;
            out_.materials.back().line = line;
            return;
        }
        if (out_.materials.empty()) fail_at(shown_, line, key + " before any newmtl");
        Mtl_Material& m = out_.materials.back();
        for (Color_Statement const& c : color_statements) {
            if (key != c.key) continue;
            if (w.size() > 1 && (w[1] == "spectral" || w[1] == "xyz")) {
                return ignore(key + " " + std::string(w[1]));
            }
            if (w.size() != 2 && w.size() != 4)
                fail_at(shown_, line, key + " takes 1 or 3 numbers");
            float v[3];
            for (std::size_t k = 0; k < 3; ++k)
                v[k] = number<float>(w[w.size() == 2 ? 1 : k + 1], line);
            m.*c.value = OL_Color{v[0], v[1], v[2]};
            return;
        }
        if (key == "Ns" || key == "d" || key == "Tr") {
            if (key == "d" && w.size() > 1 && w[1] == "-halo") return ignore("d -halo");
            if (w.size() != 2) fail_at(shown_, line, key + " takes 1 number");
            if (key == "Tr") {
                // 1 - Tr from the text's own double, rounded once.
                m.opacity = static_cast<float>(1.0 - number<double>(w[1], line));
            } else {
                (key == "Ns" ? m.exponent : m.opacity) = number<float>(w[1], line);
            }
            return;
        }
        for (Map_Statement const& s : map_statements) {
            if (key == s.key) return read_map(m.*s.value, key, w, line);
        }
        ignore(key);
    }

private:
    template <class T>
    T number(std::string_view word, int line) const {
        T x{};
        if (!read_number(word, x)) {
            fail_at(shown_, line, zoz7::tools::quote(std::string(word)) + " is not a number");
        }
        if (!std::isfinite(x)) {
            fail_at(shown_, line, "expected a finite number, not " + std::string(word));
        }
        return x;
    }

    // [-s u [v [w]]] [-o u [v [w]]] [other options] FILE
    void read_map(Mtl_Map& map, std::string const& key, std::vector<std::string_view> const& w,
                  int line) {
        map = {};
        std::size_t k = 1;
        while (k + 1 < w.size() && w[k].size() > 1 && w[k][0] == '-') {
            std::string const option(w[k++]);
            double values[3] = {0.0, 0.0, 0.0};
            int n = 0;
            double x = 0.0;
            while (n < 3 && k + 1 < w.size() && read_number(w[k], x))
                values[n++] = number<double>(w[k++], line);
            if (option == "-s" || option == "-o") {
                if (n == 0) fail_at(shown_, line, key + " " + option + " takes 1 to 3 numbers");
                double const fill = option == "-s" ? 1.0 : 0.0;
                double& u = option == "-s" ? map.scale_u : map.offset_u;
                double& v = option == "-s" ? map.scale_v : map.offset_v;
                u = values[0];
                v = n > 1 ? values[1] : fill;
                if (option == "-s" && (u == 0.0 || v == 0.0)) {
                    fail_at(shown_, line, key + " -s: expected a scale other than 0");
                }
            } else {
                // Options with a word for a value (-clamp on, -imfchan r).
                if (n == 0 && k + 1 < w.size() && w[k][0] != '-') ++k;
                ignore(key + " " + option);
            }
        }
        for (; k < w.size(); ++k) map.file += (map.file.empty() ? "" : " ") + std::string(w[k]);
        if (map.file.empty()) fail_at(shown_, line, key + " names no file");
        check_text(map.file, line);
    }

    void ignore(std::string const& what) {
        if (std::find(out_.ignored.begin(), out_.ignored.end(), what) == out_.ignored.end()) {
            out_.ignored.push_back(what);
        }
    }

    std::string const& shown_;
    Mtl_File& out_;
};

// A float as JSON: a number where the double of its shortest text rounds
// back to it, else the text itself, which the scene reads straight to
// the nearest float.
json float_json(float const& x) {
    std::string const text = zoz7::tools::shortest_text(x);
    double d = 0.0;
    read_number(text, d);
    float const back = static_cast<float>(d);
    if (zoz7::tools::bits_of(back) == zoz7::tools::bits_of(x)) return d;
    return text;
}

json color_json(OL_Color const& c) {
    return json::array({float_json(c.r), float_json(c.g), float_json(c.b)});
}

bool fits_mtl_name(std::string const& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
    });
}

}  // namespace

Mtl_File parse_mtl(std::string const& text, std::string const& shown) {
    Mtl_File out;
    Mtl_Reader reader(shown, out);
    obj_text::for_lines(
        text, [&](int line, std::vector<std::string_view> const& w) { reader.statement(line, w); });
    return out;
}

std::optional<std::string> ignored_warning(Mtl_File const& mtl, std::string const& shown) {
    if (mtl.ignored.empty()) return std::nullopt;
    std::string list;
    for (std::string const& s : mtl.ignored) list += (list.empty() ? "" : ", ") + s;
    return "warning: " + shown + ": ignored " + list +
           " (no field of a complex_textured material holds it)";
}

json scene_material(Mtl_Material const& m, std::string const& folder) {
    json fields = json::object();
    for (Color_Statement const& c : color_statements) {
        if (m.*c.value) fields[c.field] = color_json(*(m.*c.value));
    }
    if (m.exponent) fields["specular_exponent"] = float_json(*m.exponent);
    if (m.opacity) fields["opacity"] = float_json(*m.opacity);
    json textures = json::object();
    for (Map_Statement const& s : map_statements) {
        Mtl_Map const& map = m.*s.value;
        if (map.file.empty()) continue;
        json t = {{"kind", "image"}, {"path", folder + map.file}, {"modulate", true}};
        if (map.scale_u != 1.0 || map.scale_v != 1.0) t["scale"] = {map.scale_u, map.scale_v};
        if (map.offset_u != 0.0 || map.offset_v != 0.0) t["offset"] = {map.offset_u, map.offset_v};
        textures[s.slot] = t;
    }
    json out = {{"material", "complex_textured"}, {"fields", fields}};
    if (!textures.empty()) out["textures"] = textures;
    return out;
}

json import_mtl(Mtl_File const& mtl) {
    json materials = json::object();
    for (Mtl_Material const& m : mtl.materials) materials[m.name] = scene_material(m, "");
    return {{"materials", materials}};
}

std::string export_mtl(Scene_Setup const& scene) {
    using zoz7::tools::shortest_text;
    std::ostringstream out;
    out << "# written by zoz7-preview from " << scene.name << "\n";
    for (Material_Setup const& m : scene.materials) {
        if (!fits_mtl_name(m.name)) {
            throw Description_Error("material " + zoz7::tools::quote(m.name) +
                                    ": an MTL name has no white space or control character");
        }
        out << "\nnewmtl " << m.name << "\n";
        if (m.info->name != "complex_textured") {
            out << "# zoz7: a " << m.info->name << " material\n";
        }
        auto const value = [&](zoz7::tools::Field_Info const& f) {
            for (zoz7::tools::Field_Value const& v : m.fields) {
                if (v.field == &f) return v;
            }
            return zoz7::tools::Field_Value{&f, f.start.color, f.start.scalar, f.start.index};
        };
        auto const set = [&](zoz7::tools::Field_Info const& f) {
            return std::any_of(m.fields.begin(), m.fields.end(),
                               [&](auto const& v) { return v.field == &f; });
        };
        auto const colour = [](OL_Color const& c) {
            return shortest_text(c.r) + " " + shortest_text(c.g) + " " + shortest_text(c.b);
        };
        auto const finite = [](OL_Color const& c) {
            return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
        };
        for (zoz7::tools::Field_Info const& f : m.info->fields) {
            zoz7::tools::Field_Value const v = value(f);
            char const* key = nullptr;
            for (Color_Statement const& c : color_statements) {
                if (f.name == c.field) key = c.key;
            }
            if (f.name == "specular_exponent") key = "Ns";
            if (f.name == "opacity") key = "d";
            bool const is_color = f.kind == zoz7::tools::Field_Kind::color;
            std::string const text = is_color ? colour(v.color)
                                     : f.kind == zoz7::tools::Field_Kind::scalar
                                         ? zoz7::tools::exact_text(v.scalar)
                                         : std::to_string(v.index);
            bool const sayable =
                key != nullptr && (is_color ? finite(v.color) : std::isfinite(v.scalar));
            if (sayable) {
                out << key << " " << text << "\n";
            } else if (set(f)) {
                out << "# zoz7: " << f.name << " " << text << " (MTL has no statement for it)\n";
            }
        }
        for (auto const& [slot, index] : m.textures) {
            Texture_Setup const& t = scene.textures[index];
            char const* key = nullptr;
            for (Map_Statement const& s : map_statements) {
                if (slot->name == s.slot) key = s.key;
            }
            if (key == nullptr || t.kind != Texture_Setup::Kind::image) {
                char const* const kinds[] = {"checker", "image", "constant"};
                out << "# zoz7: " << slot->name << " a " << kinds[static_cast<int>(t.kind)]
                    << " texture (MTL has no statement for it)\n";
                continue;
            }
            out << key;
            if (t.scale_u != 1.0 || t.scale_v != 1.0) {
                out << " -s " << shortest_text(t.scale_u) << " " << shortest_text(t.scale_v)
                    << " 1";
            }
            if (t.offset_u != 0.0 || t.offset_v != 0.0) {
                out << " -o " << shortest_text(t.offset_u) << " " << shortest_text(t.offset_v)
                    << " 0";
            }
            out << " " << t.path << "\n";
            if (t.blend || !t.modulate) {
                out << "# zoz7: " << slot->name << (t.blend ? " blends" : "")
                    << (t.modulate ? "" : " does not modulate")
                    << " (MTL has no statement for it)\n";
            }
        }
    }
    return out.str();
}

}  // namespace zoz7::preview
