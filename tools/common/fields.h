// The field reference: each material's record fields and texture slots in
// record order, with type, start, the values that make sense and what reads
// them, as both tools print it for --fields and the README carries it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/common/materials.h"

namespace zoz7::tools {

struct Field_Row {
    std::string_view name;
    std::string_view type;  // "colour r,g,b", "float", "int index" or "texture"
    std::string start;      // what the constructor leaves, as a description writes it
    std::string_view range;
    std::string_view read_by;
    bool owner_sets;  // the record leaves it for its owner to set
};

// What the record's constructor leaves in f, as a description writes it:
// "0.7, 0.7, 0.7", "5", "0".
std::string start_text(Field_Info const& f);

// In the order the record holds them: texture slots and fields together.
std::vector<Field_Row> field_rows(Material_Info const& material);

enum class Table_Form { text, markdown };

// The reference for these materials, one table each.
std::string field_reference(std::vector<Material_Info const*> const& materials, Table_Form form);

// --fields [MATERIAL] [--markdown], given what follows --fields: prints the
// reference on standard output and gives the exit status, 0 printed, 1 the
// output could not be written, 2 an unknown material or argument (said on
// standard error, as "TOOL: ...").
int fields_command(std::string_view tool, std::vector<std::string> const& arguments);

}  // namespace zoz7::tools
