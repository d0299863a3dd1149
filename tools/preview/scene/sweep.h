// --sweep: copies of the scene with a field set to each of a list of values,
// as a row of panels or, with two sweeps, a grid, and where each panel and
// label sits in the picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/common/description.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

// The most values one sweep takes, and the most sweeps (rows, columns).
constexpr std::size_t max_sweep_values = 16;
constexpr std::size_t max_sweeps = 2;

struct Sweep {
    std::string material;  // empty: every material that has the field
    std::string field;
    std::vector<std::string> values;  // as written

    // "FIELD" or "MATERIAL.FIELD", as written.
    std::string name() const { return material.empty() ? field : material + "." + field; }
    // Whether it sets m's field, and the field if so.
    zoz7::tools::Field_Info const* reaches(Material_Setup const& m) const;
};

// "[MATERIAL.]FIELD=V1,V2,...", checked against the scene's materials; throws
// Description_Error. A colour is r:g:b or [r,g,b], whose commas do not
// separate values.
Sweep parse_sweep(std::string const& text, Scene_Setup const& scene);

// Every --sweep, in order: the first gives the rows and the second the
// columns, or one gives the columns of a single row. Each is parsed, and
// the two are checked against each other (they may not set the same field
// of a material) and against the picture's size.
std::vector<Sweep> parse_sweeps(std::vector<std::string> const& texts, Scene_Setup const& scene);

// Why every panel would look the same for this sweep, or nothing: no
// object uses a material it reaches, or shading reads the field in none
// of those an object uses.
std::optional<std::string> idle_sweep(Sweep const& sweep, Scene_Setup const& scene);

// Value i of the sweep, as the field it reaches takes it; throws
// Description_Error naming where.
zoz7::tools::Field_Value sweep_value(zoz7::tools::Field_Info const& field, std::string const& text,
                                     std::string const& where);

// Where the panels and labels of a picture sit. Without sweeps it is the
// one panel, the whole picture. With sweeps: a margin of background all
// round and a gap of it between panels; above the panels two lines, the
// columns' field and each column's value over it; with rows, each row has
// a line above it with the rows' field and its value.
//
// The labels grow with the panels, so that a picture fitted to a screen
// keeps them readable: their text is a 32nd of the panel's longer side,
// never below 13 pixels (panels up to 416 pixels keep that size).
struct Grid {
    static constexpr int gap = 8;  // pixels between panels, and around them
    static constexpr int smallest_text = 13;
    int text_size = smallest_text;  // pixels from one line of text to the next
    int line = smallest_text + 5;   // pixels of one line of labels

    int panel_width = 0, panel_height = 0;
    int columns = 1, rows = 1;
    bool labelled = false;  // any sweep: margins, gaps and labels
    bool row_labels = false;
    int width = 0, height = 0;

    Grid() = default;
    Grid(int panel_width, int panel_height, std::size_t sweeps, std::size_t rows,
         std::size_t columns);

    int panels() const { return rows * columns; }
    int panel_x(int column) const;
    int panel_y(int row) const;
    // The top of row's label line (rows only).
    int row_label_y(int row) const { return panel_y(row) - line; }
    // The top of the columns' two label lines.
    int column_labels_y() const { return gap; }

    struct Place {
        int panel;  // row * columns + column
        int x, y;   // within the panel
    };
    // The panel under pixel (x, y) of the picture, if any.
    std::optional<Place> locate(int x, int y) const;
};

// Value i of sweep as a colour, when the field it sets is one (as the
// first material it reaches has it), for the swatch beside its label.
std::optional<OL_Color> sweep_colour(Sweep const& sweep, std::size_t i, Scene_Setup const& scene);

// The grid of these sweeps (parse_sweeps' order) over panels of that size.
Grid sweep_grid(int panel_width, int panel_height, std::vector<Sweep> const& sweeps);

}  // namespace zoz7::preview
