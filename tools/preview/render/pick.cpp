#include "tools/preview/render/pick.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

#include "core/camera.h"
#include "core/lights.h"
#include "host/stand_in/scene_parts.h"
#include "tools/common/description.h"
#include "tools/common/excerpt.h"
#include "tools/common/report.h"
#include "tools/common/trace_log.h"
#include "tools/preview/render/see_through.h"
#include "tools/preview/scene/mesh.h"

namespace zoz7::preview {
namespace {

using zoz7::tools::shortest_text;

std::string num(float const& x) { return shortest_text(x); }
std::string text(OL_Vector const& v) {
    return "(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ")";
}
std::string text(OL_Point const& p) {
    return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")";
}
std::string text(OL_Color const& c) {
    return "(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ")";
}
std::string text(OL_RGBA const& c) {
    return "(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + ")";
}

// The account's first column, as the --explain account lays it out.
std::string label(std::string_view name) {
    std::string l = "  " + std::string(name);
    l.resize(std::max<std::size_t>(l.size() + 1, 19), ' ');
    return l;
}

bool same_bits(OL_RGBA const& p, OL_RGBA const& q) { return std::memcmp(&p, &q, sizeof p) == 0; }

char const* kind_name(Texture_Setup::Kind k) {
    switch (k) {
        case Texture_Setup::Kind::checker:
            return "checker";
        case Texture_Setup::Kind::image:
            return "image";
        case Texture_Setup::Kind::constant:
            break;
    }
    return "constant";
}

// The texture slot whose texel a stage of the trace looked up.
std::string_view slot_of(zoz7::Stage stage) {
    switch (stage) {
        case zoz7::Stage::specular:
            return "specular_texture";
        case zoz7::Stage::emission:
            return "emission_texture";
        case zoz7::Stage::diffuse:
            break;
    }
    return "texture";
}

char const* object_kind(Object_Setup::Kind k) {
    static char const* const kinds[] = {"sphere", "plane", "mesh"};
    return kinds[static_cast<int>(k)];
}

// A surface whose alpha is below 1: what is seen through it, each surface
// behind with its own shade result, and every share of the sample.
void see_through_lines(std::ostringstream& out, World const& world,
                       std::vector<Seen_Layer> const& layers, double background) {
    if (layers.size() == 1 && layers.front().weight == 1.0) return;
    out << "  seen through     alpha " << shortest_text(layers.front().weight) << ", so "
        << (layers.size() == 1 ? "the background" : "what lies behind, front to back,")
        << " gets the rest:\n";
    Scene_Setup const& setup = world.setup();
    for (std::size_t i = 1; i < layers.size(); ++i) {
        Surface const& b = layers[i].surface;
        out << "    " << object_kind(setup.objects[b.object].kind) << " " << b.object
            << ", material \"" << setup.materials[b.material].name << "\" at " << text(b.point)
            << ": shade " << text(layers[i].colour) << ", weight "
            << shortest_text(layers[i].weight) << "\n";
    }
    out << "    the background: weight " << shortest_text(background) << " (times its alpha)\n";
}

// The summary goes under the account's heading (which pixel, which panel),
// before the account itself.
std::string after_heading(std::string account, std::string const& summary) {
    return account.insert(account.find('\n') + 1, summary);
}

double brightness(OL_Color const& c) {
    auto part = [](float x) { return x > 0.0f ? static_cast<double>(x) : 0.0; };  // NaN: 0
    return part(c.r) + part(c.g) + part(c.b);
}

std::string percent(double share) {
    long const whole = std::lround(share * 100.0);
    return whole == 0 && share > 0.0 ? "under 1%" : std::to_string(whole) + "%";
}

// The account's first line, for a designer: what the pixel's centre sample
// mostly is, from the very trace the account reads.
std::string summary(World const& world, Surface const& s, zoz7::tools::Trace_Log const& trace,
                    std::vector<Seen_Layer> const& layers, double background) {
    Scene_Setup const& setup = world.setup();
    std::ostringstream out;
    out << "in short: ";
    if (trace.unlit_reason) {
        out << "unlit, so the shade result is the base colour as it stands";
    } else {
        // The lit sum's parts, by how much each adds (r + g + b, the parts
        // below 0 as 0).
        struct Part {
            std::string name;
            double amount;
            std::string from;  // where it comes from, after its share
        };
        double ambient = 0.0, diffuse = 0.0, highlight = 0.0, best_highlight = 0.0;
        std::optional<int> highlight_light;
        for (zoz7::Light_Step const& step : trace.lights) {
            ambient += brightness(step.ambient_term);
            diffuse += brightness(step.diffuse_term);
            double const h = brightness(step.specular_term);
            highlight += h;
            if (h > best_highlight) {
                best_highlight = h;
                highlight_light = step.index;
            }
        }
        std::string light_name;
        if (highlight_light) {
            auto const i = static_cast<std::size_t>(*highlight_light);
            static char const* const kinds[] = {"ambient", "directional", "point"};
            light_name = " from light " + std::to_string(i) + " (" +
                         kinds[static_cast<int>(setup.lights[i].kind)] + ")";
        }
        double const emission = brightness(trace.lit_start);
        std::vector<Part> parts{{"emission", emission, ""},
                                {"ambient", ambient, ""},
                                {"diffuse", diffuse, ""},
                                {"highlight", highlight, light_name}};
        std::stable_sort(parts.begin(), parts.end(),
                         [](Part const& a, Part const& b) { return a.amount > b.amount; });
        double const total = emission + ambient + diffuse + highlight;
        if (!(total > 0.0)) {
            out << "black: its lit sum is 0";
        } else {
            out << "mostly " << parts.front().name << " (" << percent(parts.front().amount / total)
                << ")" << parts.front().from;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                if (parts[i].amount > 0.0) {
                    out << ", " << parts[i].name << " " << percent(parts[i].amount / total)
                        << parts[i].from;
                }
            }
            if (!highlight_light) out << "; no highlight";
        }
    }
    // Which textures set what.
    Material_Setup const& m = setup.materials[s.material];
    for (zoz7::tools::Stage_Step const& step : trace.stages) {
        if (!step.looked_up) continue;
        for (auto const& [slot, index] : m.textures) {
            if (slot->name != slot_of(step.stage)) continue;
            static char const* const what[] = {"base colour", "highlight colour", "emission"};
            out << "; its " << what[static_cast<int>(step.stage)] << " from the texture \""
                << setup.textures[index].name << "\"";
        }
    }
    if (layers.size() > 1 || layers.front().weight < 1.0) {
        // The first weight is the result's alpha clamped, a float.
        out << "; see-through (alpha " << num(static_cast<float>(layers.front().weight))
            << "): " << percent(1.0 - layers.front().weight) << " of it is what lies behind";
        // The surface behind that gives most, or the background.
        std::size_t most = 0;
        for (std::size_t i = 1; i < layers.size(); ++i) {
            if (most == 0 || layers[i].weight > layers[most].weight) most = i;
        }
        if (most != 0 && layers[most].weight >= background) {
            Surface const& b = layers[most].surface;
            out << ", mostly " << object_kind(setup.objects[b.object].kind) << " " << b.object
                << " (material \"" << setup.materials[b.material].name << "\")";
        } else {
            out << ", mostly the background";
        }
    }
    out << "\n";
    return out.str();
}

}  // namespace

std::string pick_report(World const& world, int x, int y) {
    Scene_Setup const& setup = world.setup();
    Grid::Place const spot = world.grid().locate(x, y).value();
    int const panel = spot.panel;
    std::ostringstream out;
    out << "pixel " << x << ", " << y << " of " << world.width() << " x " << world.height();
    if (!world.sweeps().empty()) {
        out << ", panel " << panel + 1 << " of " << world.panels();
        if (world.grid().row_labels) {
            out << " (row " << panel / world.grid().columns + 1 << ", column "
                << panel % world.grid().columns + 1 << ")";
        }
        out << ": " << world.panel_name(panel) << ", its pixel " << spot.x << ", " << spot.y;
    }
    out << "; its centre sample:\n";

    Surface const s = world.surface(spot.x + 0.5, spot.y + 0.5);
    std::array<std::uint8_t, 4> const bytes = world.pixel(x, y);
    auto pixel_line = [&] {
        out << "  pixel bytes      " << int{bytes[0]} << ", " << int{bytes[1]} << ", "
            << int{bytes[2]} << ", " << int{bytes[3]};
        // The bytes are the file's, so they say how the file holds them.
        if (world.encoding() == Encoding::srgb) out << ", the colour sRGB-encoded";
        if (world.samples() > 1) out << "  (the average of " << world.samples() << " samples)";
        out << "\n";
    };
    if (!s.hit) {
        out << "  surface          none: the background " << text(setup.background) << "\n";
        pixel_line();
        return after_heading(out.str(),
                             "in short: the background; the centre sample hits nothing\n");
    }

    Object_Setup const& object = setup.objects[s.object];
    Material_Setup const& m = setup.materials[s.material];
    OL_Material_Data& data = const_cast<OL_Material_Data&>(world.material(panel, s));
    OL_Rendition const* rendition = world.host_scene().rendition();

    out << "  surface          " << object_kind(object.kind) << " " << s.object
        << " of the scene's objects, material \"" << m.name << "\" (" << m.info->name << ")\n";
    if (object.mesh) {
        Mesh_Triangle const& t = object.mesh->triangles[s.triangle];
        out << "  triangle         " << s.triangle << " of " << object.mesh->triangles.size()
            << " in " << object.mesh->file << " (its face on line " << t.line << "), usemtl \""
            << object.mesh->groups[t.group] << "\", barycentric "
            << shortest_text(1.0 - s.barycentric[0] - s.barycentric[1]) << ", "
            << shortest_text(s.barycentric[0]) << ", " << shortest_text(s.barycentric[1]) << "\n";
    }
    out << "  point            " << text(s.point) << "\n";
    if (object.mesh) {
        out << "  normal           " << text(s.normal) << ", interpolated from the corners'\n";
        out << "  face normal      " << text(s.face_normal) << ", the triangle's own\n";
    } else {
        out << "  normal           " << text(s.normal) << ", the face normal too\n";
    }
    static char const* const set_names[uv_sets] = {"surface", "planar", "scaled"};
    out << "  parameters       " << uv_sets << " elements:";
    for (int i = 0; i < uv_sets; ++i) {
        OL_Parameter const& p = s.parameters[static_cast<std::size_t>(i)];
        out << " [" << i << "] " << set_names[i] << " (" << num(p.u) << ", " << num(p.v) << ")";
    }
    out << "\n";

    // The very call, then the same shading with a trace to read the texels
    // and light samples from.
    OL_RGBA const result = world.shade(panel, s);
    zoz7::tools::Trace_Log trace;
    m.info->traced_shade(data, rendition, &s.normal, &s.point, nullptr, s.parameters.data(),
                         uv_sets, &s.face_normal, trace);

    zoz7::tools::Description d;
    d.material = m.info;
    for (zoz7::tools::Field_Info const& field : m.info->fields) {
        zoz7::tools::Field_Value v{&field, {}, 0.0f, 0};
        void const* place = field.locate(data);
        switch (field.kind) {
            case zoz7::tools::Field_Kind::color:
                v.color = *static_cast<OL_Color const*>(place);
                break;
            case zoz7::tools::Field_Kind::scalar:
                v.scalar = *static_cast<float const*>(place);
                break;
            case zoz7::tools::Field_Kind::index:
                v.index = *static_cast<std::int32_t const*>(place);
                break;
        }
        d.fields.push_back(v);
    }
    for (zoz7::tools::Texture_Slot const& slot : m.info->textures) {
        OL_Texture_Data const* texture = slot.locate(data).data;
        if (texture == nullptr) continue;
        zoz7::tools::Texel_Setup texel{{0.0f, 0.0f, 0.0f, 0.0f}, texture->blend, texture->modulate};
        std::string found = "not looked up";
        for (zoz7::tools::Stage_Step const& step : trace.stages) {
            if (slot_of(step.stage) == slot.name && step.looked_up) {
                texel.texel = step.texel;
                found = "texel " + text(step.texel);
            }
        }
        d.textures.push_back({&slot, texel});
        for (auto const& [used, index] : m.textures) {
            if (used == &slot) {
                Texture_Setup const& t = setup.textures[index];
                out << label(slot.name) << "\"" << t.name << "\", " << kind_name(t.kind) << ": "
                    << found << "\n";
            }
        }
    }

    // Lights: as the call saw them; an unlit call saw none, and any sample
    // will do for the description then.
    d.lights.emplace();
    std::size_t index = 0;
    zoz7::Light_Cursor cursor = &world.lights().list().head;
    for (OL_Light const* light = zoz7::first(world.lights().list(), cursor); light->data != nullptr;
         light = zoz7::next(world.lights().list(), cursor), ++index) {
        Light_Setup const& l = setup.lights[index];
        OL_Light_Sample const sample =
            index < trace.lights.size()
                ? trace.lights[index].sample
                : light->data->illuminate(rendition, &s.normal, &s.point, s.parameters.data());
        d.lights->push_back(sample);
        d.light_kinds.emplace_back(l.kind == Light_Setup::Kind::point ? "point" : "");
        out << "  light " << index << "          ";
        switch (l.kind) {
            case Light_Setup::Kind::ambient:
                out << "ambient " << text(l.color);
                break;
            case Light_Setup::Kind::directional:
                out << "directional " << text(l.color) << " from " << text(l.direction);
                break;
            case Light_Setup::Kind::point:
                out << "point " << text(l.color) << " at " << text(l.position) << ": here "
                    << text(sample.light_color) << " from " << text(sample.light_direction)
                    << ", distance " << num(sample.reserved);
                break;
        }
        out << (index < trace.lights.size() ? "" : " (not called: the sample is unlit)") << "\n";
    }

    d.camera.precision = OL_Precision::single_precision;
    d.camera.vector = rendition->data->view->camera.camera_vector();
    d.camera.vector_d = zoz7::widen(d.camera.vector);
    d.normal = s.normal;
    d.face_normal = s.face_normal;
    d.point = s.point;
    d.parameters = uv_sets;
    d.parameter_count = uv_sets;

    zoz7::tools::Sample sample(d);
    stand_in::Call_Log log;
    OL_RGBA const again = sample.shade(log);
    zoz7::tools::Trace_Log steps;
    sample.shade_traced(steps);
    out << "the shade call, step by step (zoz7-shade --explain, with these texels and light "
           "samples):\n";
    out << zoz7::tools::explain_report(sample, again, log, steps);
    if (same_bits(again, result)) {
        out << "  reproduced       the description gives the render's result bit for bit\n";
    } else {
        out << "  MISMATCH         the render's call gave " << text(result)
            << "; the description above does not reproduce it\n";
    }
    std::vector<Seen_Layer> const layers = seen_layers(world, panel, s, spot.x + 0.5, spot.y + 0.5);
    double const background = see_through(world, panel, s, spot.x + 0.5, spot.y + 0.5).through;
    see_through_lines(out, world, layers, background);
    out << "  over background  " << text(setup.background) << "\n";
    pixel_line();
    return after_heading(out.str(), summary(world, s, trace, layers, background));
}

void check_pick_on_panel(World const& world, int x, int y) {
    Grid const& grid = world.grid();
    if (grid.locate(x, y)) return;
    // What is there: the columns' labels, a row's label, or background.
    std::string what = "the background between the panels";
    bool const across = x >= Grid::gap && x < grid.width - Grid::gap;
    if (across && y >= grid.column_labels_y() && y < grid.column_labels_y() + 2 * grid.line) {
        what = "the columns' labels";
    }
    for (int r = 0; grid.row_labels && r < grid.rows; ++r) {
        if (across && y >= grid.row_label_y(r) && y < grid.row_label_y(r) + grid.line) {
            what = "the label of row " + std::to_string(r + 1);
        }
    }
    // The panel whose column and row are nearest.
    auto nearest = [](int at, int count, int size, auto start) {
        int best = 0;
        for (int i = 1; i < count; ++i) {
            if (at >= start(i)) best = i;
        }
        // Past the end of the one before, nearer to the next?
        if (best + 1 < count && at - (start(best) + size - 1) > start(best + 1) - at) ++best;
        return best;
    };
    int const column =
        nearest(x, grid.columns, grid.panel_width, [&](int i) { return grid.panel_x(i); });
    int const row =
        nearest(y, grid.rows, grid.panel_height, [&](int i) { return grid.panel_y(i); });
    int const left = grid.panel_x(column);
    int const top = grid.panel_y(row);
    int const panel = row * grid.columns + column;
    throw zoz7::tools::Usage_Error(
        "--pick " + std::to_string(x) + "," + std::to_string(y) + " is on " + what +
        ", where nothing was shaded; the nearest panel, " + std::to_string(panel + 1) + " (" +
        zoz7::tools::excerpt(world.panel_name(panel)) + "), is x " + std::to_string(left) + "-" +
        std::to_string(left + grid.panel_width - 1) + ", y " + std::to_string(top) + "-" +
        std::to_string(top + grid.panel_height - 1));
}

}  // namespace zoz7::preview
