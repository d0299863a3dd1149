/*
 * Builds and prints the reference tables of the materials' record fields. fields_command reads the
 * arguments, settles on the materials and the form, and prints only once every argument is
 * accepted. field_reference then hands over to the plain text or the Markdown layout. Both take
 * their rows from field_rows, which makes a record and sorts its members by address, and their
 * closing note from owner_note, so the two forms differ in layout and not in content.
 */
#include "tools/common/fields.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iostream>

#include "core/counted.h"
#include "tools/common/command_line.h"
#include "tools/common/excerpt.h"
#include "tools/common/numbers.h"

namespace zoz7::tools {
namespace {

std::string_view type_name(Field_Kind kind) {
    switch (kind) {
        case Field_Kind::color:
            return "colour r,g,b";
        case Field_Kind::scalar:
            return "float";
        case Field_Kind::index:
            return "int index";
    }
    return "?";
}

// "a", "a and b", "a, b and c".
std::string listed(std::vector<std::string_view> const& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name gets " and ", those between get a comma: of three names, the second is
        // joined by ", " and the third by " and ".
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

// Under each table: which fields start at zero only to be defined.
std::string owner_note(std::vector<Field_Row> const& rows) {
    std::vector<std::string_view> names;
    for (Field_Row const& r : rows) {
        if (r.owner_sets) names.push_back(r.name);
    }
    // An empty note tells the callers to leave out the line, with its spacing, altogether.
    if (names.empty()) return "";
    return listed(names) + (names.size() == 1 ? " is" : " are") +
           " yours to set: the record starts " + (names.size() == 1 ? "it" : "them") +
           " at 0, 0, 0 only so that reading " + (names.size() == 1 ? "it" : "them") +
           " is defined.";
}

// A target for wrapping, not a hard limit: a long word or wide leading columns can carry a line
// past it.
constexpr std::size_t line_width = 120;

constexpr std::array<std::string_view, 5> headings = {"field", "type", "default", "range",
                                                      "read by"};

// The cells in the order of headings, which must change together with this. The views point into
// r, so the row has to outlive them.
std::array<std::string_view, 5> cells(Field_Row const& r) {
    return {r.name, r.type, r.start, r.range, r.read_by};
}

// Works in two passes, since no line can be laid out before the rows of every material have been
// measured.
std::string text_tables(std::vector<Material_Info const*> const& materials) {
    // One set of column widths for every table printed, so that they line up.
    std::array<std::size_t, 5> width{};
    // Starting from the headings keeps a column at least as wide as its title when its cells are
    // shorter.
    for (std::size_t c = 0; c < width.size(); ++c) width[c] = headings[c].size();
    std::vector<std::vector<Field_Row>> tables;
    for (Material_Info const* m : materials) {
        tables.push_back(field_rows(*m));
        for (Field_Row const& r : tables.back()) {
            auto const row = cells(r);
            for (std::size_t c = 0; c < width.size(); ++c)
                width[c] = std::max(width[c], row[c].size());
        }
    }
    // The last column wraps at spaces, under itself, to keep lines near
    // line_width.
    std::size_t indent = 2;
    // Where the last column starts: the left margin of 2, then each earlier column's width and a
    // gap of 2.
    for (std::size_t c = 0; c + 1 < width.size(); ++c) indent += width[c] + 2;
    // What is left of the line for the last column, but at least 30. An indent of 70 leaves 50;
    // one of 100 would leave 20 and gets 30. The inner min keeps the unsigned subtraction from
    // wrapping round when the indent exceeds line_width.
    std::size_t const room = std::max<std::size_t>(line_width - std::min(line_width, indent), 30);
    auto line = [&](std::array<std::string_view, 5> const& row) {
        std::string out = "  ";
        for (std::size_t c = 0; c + 1 < row.size(); ++c) {
            out += row[c];
            // The subtraction cannot go below zero, because the first pass measured the headings
            // and each row printed here.
            out.append(width[c] - row[c].size() + 2, ' ');
        }
        std::string_view rest = row.back();
        while (rest.size() > room) {
            // Looks for the last space that leaves at most room characters before it. If there is
            // none, the line breaks at the next space further on, so a long word sticks out and is
            // not split; with no space at all, the rest goes out whole.
            std::size_t cut = rest.rfind(' ', room);
            if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ');
            if (cut == std::string_view::npos) break;
            out += rest.substr(0, cut);
            out += "\n" + std::string(indent, ' ');
            // Drops the space as well, so the next line starts at a word and the loop always moves
            // forward.
            rest.remove_prefix(cut + 1);
        }
        out += rest;
        return out + "\n";
    };
    std::string out;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (i > 0) out += "\n";
        out += std::string(materials[i]->name) + ", in record order:\n";
        out += line(headings);
        for (Field_Row const& r : tables[i]) out += line(cells(r));
        if (std::string const note = owner_note(tables[i]); !note.empty()) {
            out += "  " + note + "\n";
        }
    }
    return out;
}

// Needs no measuring pass, since whatever renders the Markdown sizes the columns.
std::string markdown_tables(std::vector<Material_Info const*> const& materials) {
    std::string out;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (i > 0) out += "\n";
        std::vector<Field_Row> const rows = field_rows(*materials[i]);
        out += "### " + std::string(materials[i]->name) + "\n\n";
        out += "| field | type | default | range | read by |\n";
        out += "|---|---|---|---|---|\n";
        for (Field_Row const& r : rows) {
            out += "| `" + std::string(r.name) + "` | " + std::string(r.type) + " | " + r.start +
                   " | " + std::string(r.range) + " | " + std::string(r.read_by) + " |\n";
        }
        // The blank line ends the table; without it the note would be taken for another row.
        if (std::string const note = owner_note(rows); !note.empty()) out += "\n" + note + "\n";
    }
    return out;
}

std::string known_materials() {
    std::vector<std::string_view> names;
    for (Material_Info const* m : all_materials()) names.push_back(m->name);
    return listed(names);
}

}  // namespace

// f.kind decides which member of f.start is read.
std::string start_text(Field_Info const& f) {
    switch (f.kind) {
        case Field_Kind::color:
            return shortest_text(f.start.color.r) + ", " + shortest_text(f.start.color.g) + ", " +
                   shortest_text(f.start.color.b);
        case Field_Kind::scalar:
            return shortest_text(f.start.scalar);
        case Field_Kind::index:
            return std::to_string(f.start.index);
    }
    return "?";
}

// Slots and fields are listed apart in the material, so they are merged here and sorted by where
// they lie in a record. The rows hold views of the material's own texts, which must outlive them.
std::vector<Field_Row> field_rows(Material_Info const& material) {
    // The record's order is its members' addresses in one record.
    OL_Material const made = material.make();
    // The addresses taken from data serve only for sorting and are dropped before made goes out of
    // scope.
    OL_Material_Data& data = *made.data;
    std::vector<std::pair<char const*, Field_Row>> placed;
    for (Texture_Slot const& t : material.textures) {
        placed.push_back({reinterpret_cast<char const*>(&t.locate(data)),
                          {t.name, "texture", "none", "-", t.read_by, false}});
    }
    for (Field_Info const& f : material.fields) {
        placed.push_back(
            {static_cast<char const*>(f.locate(data)),
             {f.name, type_name(f.kind), start_text(f), f.range, f.read_by, f.unset_at_start}});
    }
    std::sort(placed.begin(), placed.end(), [](auto const& a, auto const& b) {
        // std::less is guaranteed to order any two pointers consistently, which the built-in < is
        // not.
        return std::less<char const*>()(a.first, b.first);
    });
    std::vector<Field_Row> rows;
    for (auto& p : placed) rows.push_back(std::move(p.second));
    return rows;
}

std::string field_reference(std::vector<Material_Info const*> const& materials, Table_Form form) {
    return form == Table_Form::markdown ? markdown_tables(materials) : text_tables(materials);
}

// Arguments may come in any order, and the first one refused ends the command with nothing on
// standard output.
int fields_command(std::string_view tool, std::vector<std::string> const& arguments) {
    std::string const who(tool);
    Table_Form form = Table_Form::text;
    std::vector<Material_Info const*> materials = all_materials();
    bool one = false;
    for (std::string const& a : arguments) {
        if (a == "--markdown") {
            form = Table_Form::markdown;
        } else if (!a.empty() && a[0] == '-') {
            // Anything that starts with a dash is taken for an option, never for a material. An
            // empty argument passes this test and is refused below as an unknown material.
            std::fprintf(stderr,
                         "%s: --fields takes a material and --markdown, not %s (see --help)\n",
                         who.c_str(), excerpt(a).c_str());
            return 2;
        } else if (one) {
            // A second material is refused even if it repeats the first, while a repeated
            // --markdown does no harm.
            std::fprintf(stderr, "%s: --fields takes one material (see --help)\n", who.c_str());
            return 2;
        } else if (Material_Info const* m = find_material(a)) {
            // Replaces the full list that stands when no material is named.
            materials = {m};
            one = true;
        } else {
            std::fprintf(stderr, "%s: --fields: no material %s; the materials are %s\n",
                         who.c_str(), quote(a).c_str(), known_materials().c_str());
            return 2;
        }
    }
    std::cout << field_reference(materials, form);
    // A failed write to std::cout only sets a flag on the stream by default, so the status has to
    // wait for this check.
    return finish_standard_output(who.c_str()) ? 0 : 1;
}

}  // namespace zoz7::tools
