/*
 * Reads the --sweep options and works out the grid of panels that shows their values. parse_sweeps
 * hands each option to parse_sweep, which splits it into target and values and tries each value on
 * every field it reaches, so a bad one is refused at once. A Sweep keeps its values as text, and
 * sweep_value turns one into a typed field value whenever it is needed. Sweep::reaches decides
 * which materials a sweep sets, and the checks here all go through it. Grid holds the layout,
 * where the constructor, panel_x, panel_y and locate repeat the same arithmetic and have to change
 * together.
 */
#include "tools/preview/scene/sweep.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

#include "tools/common/excerpt.h"
#include "tools/common/json_access.h"
#include "tools/common/numbers.h"
#include "tools/preview/scene/mesh.h"

namespace zoz7::preview {

using zoz7::tools::json;
using zoz7::tools::quote;

namespace {

constexpr char color_forms[] = "a colour as r:g:b or [r,g,b]";

// Strips spaces only; a tab stays and becomes part of the value. The result views the caller's
// characters, so it must not outlive them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The values of "V1,V2,...", split at the commas outside brackets, so that
// "[1,0,0],[0,0,1]" is two colours, each without the spaces around it, as
// a colour's parts are read ("2, 50" is 2 and 50). An unclosed bracket takes
// the rest of the list into its value, which the field's reader then refuses.
std::vector<std::string> split_values(std::string_view list) {
    std::vector<std::string> values;
    int depth = 0;
    std::size_t start = 0;
    // Runs one step past the end, where a pretended comma closes the last value. "1,2," therefore
    // gives three values, the last of them empty, and an empty list gives one empty value.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        char const c = i < list.size() ? list[i] : ',';
        if (c == '[') ++depth;
        // A stray closing bracket does not take the depth below zero, or the commas after it would
        // no longer split.
        if (c == ']' && depth > 0) --depth;
        if (c == ',' && (depth == 0 || i == list.size())) {
            values.emplace_back(trimmed(list.substr(start, i - start)));
            start = i + 1;
        }
    }
    return values;
}

// A colour's three components as JSON strings, which numbers.h reads
// straight to the nearest float (or to exact bits); null when the text is
// neither form.
std::optional<json> color_parts(std::string_view text) {
    char separator = ':';
    if (!text.empty() && text.front() == '[') {
        // A lone "[" would otherwise pass for both ends and make the length below wrap around.
        if (text.size() < 2 || text.back() != ']') return std::nullopt;
        text = text.substr(1, text.size() - 2);
        separator = ',';
    }
    json parts = json::array();
    while (true) {
        // With no separator left, at is npos and substr takes the whole rest as the last part.
        std::size_t at = text.find(separator);
        // "bits:" is a number's own colon: r:g:b may be bits:3f800000:0:0.
        if (separator == ':' && trimmed(text.substr(0, at)) == "bits" &&
            at != std::string_view::npos) {
            // In "bits:3f800000:0:0" the first colon, at 4, follows "bits", so the search goes on
            // to the one at 13 and the first part is "bits:3f800000". If no other colon follows,
            // the part runs to the end.
            at = text.find(separator, at + 1);
        }
        parts.push_back(std::string(trimmed(text.substr(0, at))));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    // Only the count is checked here; whether each part is a number is left to read_color.
    if (parts.size() != 3) return std::nullopt;
    return parts;
}

std::vector<std::string_view> field_names(Scene_Setup const& scene) {
    // A set, so a field that several materials share is suggested once. The names are views into
    // the materials' field tables.
    std::set<std::string_view> names;
    for (Material_Setup const& m : scene.materials) {
        for (zoz7::tools::Field_Info const& f : m.info->fields) names.insert(f.name);
    }
    return {names.begin(), names.end()};
}

// Refuses a field that sweeps cannot set, or a name that is not a field.
[[noreturn]] void refuse_field(Sweep const& sweep, Material_Setup const* material,
                               Scene_Setup const& scene) {
    std::string const name = quote(sweep.field);
    auto const slot = [&](Material_Setup const& m) { return m.info->texture(sweep.field); };
    // Asked first, because a texture slot is a real name in the material, and "no field" would
    // mislead. A sweep that names a material asks that one alone; otherwise a slot in any material
    // of the scene is enough.
    if (material != nullptr ? slot(*material) != nullptr
                            : std::any_of(scene.materials.begin(), scene.materials.end(),
                                          [&](Material_Setup const& m) { return slot(m); })) {
        throw Description_Error("--sweep: " + name +
                                " is a texture slot; sweeps set colour, number and index fields");
    }
    if (material != nullptr) {
        std::vector<std::string_view> names;
        for (zoz7::tools::Field_Info const& f : material->info->fields) names.push_back(f.name);
        throw Description_Error("--sweep: material " + quote(material->name) + " is a " +
                                std::string(material->info->name) +
                                " material, which has no field " + name +
                                zoz7::tools::did_you_mean(sweep.field, names));
    }
    // Catches a material's name given where a field belongs, as in NAME=1, and shows the form that
    // was probably wanted in place of a similar spelling.
    bool const is_material =
        std::any_of(scene.materials.begin(), scene.materials.end(),
                    [&](Material_Setup const& m) { return m.name == sweep.field; });
    throw Description_Error(
        "--sweep: no material in " + zoz7::tools::file_name(scene.name) + " has a field " + name +
        (is_material ? " (it is a material: name one of its fields, " +
                           zoz7::tools::excerpt(sweep.field) + ".FIELD=...)"
                     : zoz7::tools::did_you_mean(sweep.field, field_names(scene))));
}

}  // namespace

// An empty material stands for every material in the scene. Null means the sweep leaves m alone,
// either because another is named or because m has no such field.
zoz7::tools::Field_Info const* Sweep::reaches(Material_Setup const& m) const {
    if (!material.empty() && m.name != material) return nullptr;
    return m.info->field(field);
}

zoz7::tools::Field_Value sweep_value(zoz7::tools::Field_Info const& field, std::string const& text,
                                     std::string const& where) {
    // Only the member that matches the field's kind is filled below; the others stay zero. The
    // value keeps a pointer to field, which must outlive it.
    zoz7::tools::Field_Value v{&field, {}, 0.0f, 0};
    switch (field.kind) {
        case zoz7::tools::Field_Kind::color: {
            std::optional<json> const parts = color_parts(text);
            if (!parts) {
                zoz7::tools::fail(where,
                                  std::string("expected ") + color_forms + ", got " + quote(text));
            }
            zoz7::tools::read_color(*parts, where, v.color);
            break;
        }
        case zoz7::tools::Field_Kind::scalar:
            // As a string, which may be "nan", "0x1p-3" or "bits:...".
            zoz7::tools::read_float(json(text), where, v.scalar);
            break;
        case zoz7::tools::Field_Kind::index: {
            // A whole number goes as one; any other text as a string for the
            // reader to refuse.
            std::int64_t n = 0;
            char const* const end = text.data() + text.size();
            auto const [stop, error] = std::from_chars(text.data(), end, n);
            // True for "12" and "-3". "12x" stops early, "+3" does not start as from_chars wants,
            // and a number beyond 64 bits sets the error, so these three go on as strings.
            bool const whole = error == std::errc() && stop == end && !text.empty();
            v.index = zoz7::tools::read_int(whole ? json(n) : json(text), where);
            break;
        }
    }
    return v;
}

Sweep parse_sweep(std::string const& text, Scene_Setup const& scene) {
    // The first equals sign ends the target. Without one, equals is npos and target is the whole
    // text, which the check below refuses.
    std::size_t const equals = text.find('=');
    std::string const target = text.substr(0, equals);
    // Field names have no dots; a material's name may.
    std::size_t const dot = target.rfind('.');
    // Refuses "F", "F=", "=1", ".F=1" and "M.=1". With no dot, dot + 1 wraps to 0, which equals
    // the size only of an empty target, and that is refused already.
    if (equals == std::string::npos || equals + 1 == text.size() || target.empty() || dot == 0 ||
        dot + 1 == target.size()) {
        throw Description_Error(
            "--sweep: expected FIELD=V1,V2,... or MATERIAL.FIELD=V1,V2,..., got " + quote(text));
    }
    Sweep sweep;
    if (dot != std::string::npos) {
        // Split at the last dot: "a.b.f=1" means field f of material a.b.
        sweep.material = target.substr(0, dot);
        sweep.field = target.substr(dot + 1);
    } else {
        sweep.field = target;
    }
    sweep.values = split_values(std::string_view(text).substr(equals + 1));
    if (sweep.values.size() > max_sweep_values) {
        throw Description_Error("--sweep: " + std::to_string(sweep.values.size()) +
                                " values; at most " + std::to_string(max_sweep_values));
    }

    // Stays null when the sweep names no material, which is how refuse_field tells the two forms
    // apart.
    Material_Setup const* named = nullptr;
    if (!sweep.material.empty()) {
        for (Material_Setup const& m : scene.materials) {
            if (m.name == sweep.material) named = &m;
        }
        if (named == nullptr) {
            std::vector<std::string_view> names;
            for (Material_Setup const& m : scene.materials) names.push_back(m.name);
            throw Description_Error("--sweep: no material " + quote(sweep.material) + " in " +
                                    zoz7::tools::file_name(scene.name) +
                                    zoz7::tools::did_you_mean(sweep.material, names));
        }
    }
    bool found = false;
    for (Material_Setup const& m : scene.materials) {
        zoz7::tools::Field_Info const* field = sweep.reaches(m);
        if (field == nullptr) continue;
        found = true;
        for (std::size_t i = 0; i < sweep.values.size(); ++i) {
            // The result is dropped; the call is made for its exception. Each reached material is
            // tried, since one field name may be of a different kind in another. Values are
            // counted from 1 in the message.
            sweep_value(*field, sweep.values[i],
                        "--sweep " + zoz7::tools::excerpt(sweep.name()) + " value " +
                            std::to_string(i + 1));
        }
    }
    if (!found) refuse_field(sweep, named, scene);
    return sweep;
}

// Returns a warning when the sweep cannot change the picture, or nothing as soon as one object's
// material has the field and shading reads it. It does not throw: such a sweep is still valid.
std::optional<std::string> idle_sweep(Sweep const& sweep, Scene_Setup const& scene) {
    // Tells the two reasons apart: an object uses a material with the field but shading ignores
    // it, or no object uses such a material at all.
    bool used = false;
    for (Object_Setup const& o : scene.objects) {
        for (std::size_t k : materials_of(o)) {
            zoz7::tools::Field_Info const* field = sweep.reaches(scene.materials[k]);
            if (field == nullptr) continue;
            if (field->read_by_shading) return std::nullopt;
            used = true;
        }
    }
    return "--sweep " + zoz7::tools::excerpt(sweep.name()) + ": " +
           (used ? "shading reads " + quote(sweep.field) + " in none of the materials it sets"
                 : std::string("no object uses a material it sets")) +
           ", so every panel shows the same";
}

std::vector<Sweep> parse_sweeps(std::vector<std::string> const& texts, Scene_Setup const& scene) {
    if (texts.size() > max_sweeps) {
        throw Description_Error(
            "--sweep given " + std::to_string(texts.size()) +
            " times; at most twice: the first for rows, the second for columns");
    }
    std::vector<Sweep> sweeps;
    for (std::string const& text : texts) sweeps.push_back(parse_sweep(text, scene));
    if (sweeps.size() == 2) {
        for (Material_Setup const& m : scene.materials) {
            zoz7::tools::Field_Info const* rows = sweeps[0].reaches(m);
            // Compared per material, so A.F with B.F passes, as no material is reached by both. F
            // with A.F is refused, as both reach A.
            if (rows != nullptr && rows == sweeps[1].reaches(m)) {
                throw Description_Error(
                    "--sweep: both sweeps set " + quote(sweeps[0].field) + " of material " +
                    quote(m.name) +
                    ", so the columns would hide the rows; sweep two fields, or one field of two "
                    "materials (MATERIAL.FIELD)");
            }
        }
    }
    // Without sweeps there is no grid to measure, so the limits below do not apply.
    if (sweeps.empty()) return sweeps;
    Grid const grid = sweep_grid(scene.width, scene.height, sweeps);
    int const rows = grid.rows;
    int const columns = grid.columns;
    if (grid.width > max_side) {
        throw Description_Error(
            "--sweep: " + std::to_string(columns) + " columns " + std::to_string(scene.width) +
            " pixels wide, with the gaps between them, make a picture " +
            std::to_string(grid.width) + " wide; at most " + std::to_string(max_side));
    }
    if (grid.height > max_side) {
        throw Description_Error(
            "--sweep: " + std::to_string(rows) + " rows " + std::to_string(scene.height) +
            " pixels high, with their labels and gaps, make a picture " +
            std::to_string(grid.height) + " high; at most " + std::to_string(max_side));
    }
    return sweeps;
}

Grid::Grid(int panel_width_, int panel_height_, std::size_t sweeps, std::size_t rows_,
           std::size_t columns_)
    : panel_width(panel_width_),
      panel_height(panel_height_),
      columns(static_cast<int>(columns_)),
      rows(static_cast<int>(rows_)),
      labelled(sweeps > 0),
      row_labels(sweeps > 1) {
    // Without sweeps the grid is the bare panel, with no gaps or text around it.
    if (!labelled) {
        width = panel_width;
        height = panel_height;
        return;
    }
    // A thirty-second of the longer side, rounded to nearest, but no less than smallest_text: 512
    // pixels give 528 / 32 = 16, and a line of 21.
    text_size = std::max(smallest_text, (std::max(panel_width, panel_height) + 16) / 32);
    line = text_size + 5;
    // One gap before the first column and one after each. If gap were 10, three panels 100 wide
    // would take 10 + 3 * 110 = 340.
    width = gap + columns * (panel_width + gap);
    // Two lines of text stand above all rows; with two sweeps each row also has a line of its own
    // above its panels.
    height = gap + 2 * line + rows * ((row_labels ? line : 0) + panel_height + gap);
}

int Grid::panel_x(int column) const { return labelled ? gap + column * (panel_width + gap) : 0; }

int Grid::panel_y(int row) const {
    if (!labelled) return 0;
    int const label = row_labels ? line : 0;
    // The label is added twice over: once within each row's height, and once more to step below
    // this row's own label.
    return gap + 2 * line + row * (label + panel_height + gap) + label;
}

// The colour of value i, taken from the first material the sweep reaches; nothing if that field is
// not a colour or no material is reached. i must be below the number of values, which is not
// checked here.
std::optional<OL_Color> sweep_colour(Sweep const& sweep, std::size_t i, Scene_Setup const& scene) {
    for (Material_Setup const& m : scene.materials) {
        zoz7::tools::Field_Info const* field = sweep.reaches(m);
        if (field == nullptr) continue;
        if (field->kind != zoz7::tools::Field_Kind::color) return std::nullopt;
        return sweep_value(*field, sweep.values[i], "--sweep").color;
    }
    return std::nullopt;
}

// A single sweep runs across as columns in one row. With two, the first gives the rows and the
// second the columns, so the last one supplies the columns in both cases.
Grid sweep_grid(int panel_width, int panel_height, std::vector<Sweep> const& sweeps) {
    return Grid(panel_width, panel_height, sweeps.size(),
                sweeps.size() == 2 ? sweeps[0].values.size() : 1,
                sweeps.empty() ? 1 : sweeps.back().values.size());
}

// The inverse of panel_x and panel_y: finds the panel under a pixel of the whole picture and the
// pixel's place within it. Gaps, labels and the text on top belong to no panel and give nothing.
std::optional<Grid::Place> Grid::locate(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    if (!labelled) return Place{0, x, y};
    int const across = x - gap;
    int const label = row_labels ? line : 0;
    int const down = y - (gap + 2 * line);
    // Must come before the divisions, which round toward zero: a pixel in the left gap would
    // otherwise count as column 0.
    if (across < 0 || down < 0) return std::nullopt;
    int const column = across / (panel_width + gap);
    // If gap were 10 and panels 100 wide, x = 125 gives across 115, so column 1 and px 5. A px of
    // 100 or more lies in the gap after the panel.
    int const px = across % (panel_width + gap);
    int const row = down / (label + panel_height + gap);
    // Negative while the pixel is still in the row's label, which the test below turns away.
    int const py = down % (label + panel_height + gap) - label;
    if (column >= columns || row >= rows || px >= panel_width || py < 0 || py >= panel_height) {
        return std::nullopt;
    }
    // Panels are numbered along the rows: with three columns, row 1 and column 2 make panel 5.
    return Place{row * columns + column, px, py};
}

}  // namespace zoz7::preview
